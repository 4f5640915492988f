// Connecting: the handshake on the controller's port 16001, the session
// connection to the port it answers with, and the start of the runner.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "rmi/config.hpp"
#include "rmi/errors.hpp"
#include "rmi/runner.hpp"

namespace kestrune::rmi {

struct Session {
  RmiLink link;
  FrcConnectResponse reply;
  std::uint8_t major_version = 0;
  std::uint8_t minor_version = 0;
};

// Blocks for at most the configured time-out per connect and per handshake
// read; call it detached from the interpreter.
std::variant<Session, RmiError> open_session(const DriverConfig& cfg, const std::optional<ThreadConfig>& config);

}  // namespace kestrune::rmi
