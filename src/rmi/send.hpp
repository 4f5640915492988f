// The send path of the RMI driver without the interpreter: the driver's
// connection state and the hand-over of one packet to the runner, with its
// "SequenceID", its line and the feature gates it must pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "rmi/errors.hpp"
#include "rmi/records/envelope.hpp"
#include "rmi/settings.hpp"
#include "rmi/thread.hpp"

namespace kestrune::rmi {

struct RmiConnection {
  RmiLink link;
  std::uint8_t major_version = 0;
  std::uint8_t minor_version = 0;
};

struct DriverCore {
  DriverConfig config;
  std::atomic<std::uint32_t> sequence_counter{0};
  std::optional<RmiConnection> connection;
};

// The connection, while its runner lives; a dead one is logged at ERROR.
RmiConnection* check_runner_alive(DriverCore& core);

// A request the runner has taken.
struct Sent {
  const char* name;
  StatePtr state;
  std::uint32_t sequence;
};

// Draws the instruction's "SequenceID", writes the line, checks the gates
// and posts it.  On failure either `err` is set or a non-finite field is
// named in `nonfinite`.
std::optional<Sent> send_to_runner(DriverCore& core, SendPacket pkt, RmiError& err, std::string& nonfinite);

}  // namespace kestrune::rmi
