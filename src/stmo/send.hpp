// The send path of the Stream Motion driver without the interpreter: the
// driver's connection state, the socket and I/O thread a connect makes, the
// hand-over of one request to the thread, and the drain of what it forwarded.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <system_error>
#include <variant>

#include "platform/address.hpp"
#include "stmo/limits.hpp"
#include "stmo/records.hpp"
#include "stmo/thread.hpp"
#include "stmo/thread_records.hpp"

namespace kestrune::stmo {

// One connection: the I/O thread, whether start() got its answer, and the
// controller's protocol version that answer told.
struct StmoConnection {
  StmoIoThread io;
  bool started = false;
  std::uint32_t protocol_version = 0;
};

// Touched only under the Python object's borrow: shared for the queries,
// exclusive for everything that changes it or drains the response channel.
struct StmoDriverCore {
  platform::SocketAddr addr;  // port 0; the controller's port is always 60015
  std::uint8_t buffer_size_before_drain = 1;
  bool send_last_command = false;
  std::optional<StmoConnection> connection;
  std::deque<RobotStatus> statuses;                     // at most 50 after a drain
  std::deque<CommandPositionResponse> command_positions;  // at most 10
  std::deque<ThresholdTableResponse> threshold_responses;  // at most 25
  std::deque<StatusAnswer> answers;                         // at most 50
  std::optional<JointMovementLimits> movement_limits;      // kept for the driver's life
};

// What connect's blocking part made: a socket error, or the spawn's outcome.
struct Spawned {
  std::error_code socket_error;
  std::optional<std::variant<StmoIoThread, StmoSpawnError>> thread;
};

// The socket (open_controller_socket) and the thread on it.  Blocks for the
// port search and the thread's set-up: callers holding the interpreter detach first.
Spawned open_and_spawn(const platform::SocketAddr& controller, const StmoThreadSettings& settings);

// Posts `request` to the I/O thread.  Without a connection it is dropped;
// when the thread has ended it is dropped with ERROR "Error sending packet to
// thread".  A dropped request's handle ends as Not connected.
void send_to_io_thread(StmoDriverCore& core, StmoRequest&& request);

// Moves every forwarded packet and answer record into the queues, then cuts
// them back to their limits, oldest first, counting the answer records
// dropped.  A version response updates the connection's protocol version.
// Never blocks.
void drain_io_responses(StmoDriverCore& core);

}  // namespace kestrune::stmo
