// StreamMotionDriver: the Python class that owns one Stream Motion
// connection.  The socket belongs to the I/O thread (stmo/thread.hpp);
// the driver posts requests to it and drains what it forwarded into three
// bounded queues.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "py/driver.hpp"
#include "stmo/send.hpp"

namespace kestrune::stmo {

struct StmoDriverClass : py::DriverClass<StmoDriverCore> {
  static const py::ClassSpec& spec();
};

struct StmoDriverShape {
  using Cls = StmoDriverClass;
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

}  // namespace kestrune::stmo
