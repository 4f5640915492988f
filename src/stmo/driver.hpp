// StreamMotionDriver: the Python class that owns one Stream Motion
// connection.  The socket belongs to the I/O thread (stmo/io_thread.hpp);
// the driver posts requests to it and drains what it forwarded into three
// bounded queues.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "platform/address.hpp"
#include "py/driver.hpp"
#include "stmo/io_thread.hpp"
#include "stmo/limits.hpp"
#include "stmo/records.hpp"

namespace kestrune::stmo {

// One connection: the I/O thread and whether start() got its answer.
struct StmoConnection {
  StmoIoThread io;
  bool started = false;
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
  std::optional<JointMovementLimits> movement_limits;      // kept for the driver's life
};

struct StreamMotionDriverValue {
  std::unique_ptr<StmoDriverCore> core;
};

struct StreamMotionDriverClass {
  using Value = StreamMotionDriverValue;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

struct StmoDriverShape {
  using Cls = StreamMotionDriverClass;
  static constexpr std::string_view target = kDriverTarget;
  static std::string address(const StmoDriverCore& c) { return c.addr.ip_text(); }
  static log::Field address_field(std::string_view addr) { return log::display("addr", addr); }
  // The connection is the I/O thread.
  static bool alive(const StmoDriverCore& c) { return c.connection && c.connection->io.running(); }
  static bool errored(const StmoConnection& c) { return c.io.errored(); }
  // Disconnects as disconnect() does, without answering signals.
  static void drop(StmoDriverCore& core);
};
// The driver of an instance under its borrows (see py/driver.hpp).
using StmoDriver = py::Driver<StmoDriverShape>;

// Posts `request` to the I/O thread.  Without a connection it is dropped;
// when the thread has ended it is dropped with ERROR "Error sending packet to
// thread".  A dropped request's handle ends as Not connected.
void send_to_io_thread(StmoDriverCore& core, StmoRequest&& request);

// Moves every forwarded packet into the queues, then cuts them back to their
// limits, oldest first.  Never blocks.
void drain_io_responses(StmoDriverCore& core);

}  // namespace kestrune::stmo
