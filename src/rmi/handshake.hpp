// Connecting: the handshake on the controller's port 16001, the session
// connection to the port it answers with, and the start of the runner.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "platform/socket.hpp"
#include "rmi/errors.hpp"
#include "rmi/settings.hpp"
#include "rmi/thread.hpp"

namespace kestrune::rmi {

struct Session {
  RmiLink link;
  FrcConnectResponse reply;
  std::uint8_t major_version = 0;
  std::uint8_t minor_version = 0;
};

// The caller's abort check gave up the connect; whatever was opened is closed.
struct Interrupted {};

// Run between wait slices (at least every 100 ms); true gives up the connect.
using AbortCheck = platform::WaitCheck;

// Blocks for at most the configured time-out per connect and per handshake
// write and read, in slices with `aborted` between them; call it detached
// from the interpreter.
std::variant<Session, RmiError, Interrupted> open_session(const DriverConfig& cfg,
                                                          const std::optional<ThreadConfig>& config,
                                                          const AbortCheck& aborted);

}  // namespace kestrune::rmi
