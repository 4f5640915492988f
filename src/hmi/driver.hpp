// HmiDriver: the Python class of one SNPX HMI connection, and the Python
// forms of the request path that the data ports and the ASG variables use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hmi/errors_py.hpp"
#include "hmi/handle.hpp"
#include "hmi/ports.hpp"
#include "hmi/send.hpp"
#include "py/driver.hpp"
#include "runtime/duration.hpp"

namespace kestrune::hmi {

struct HmiDriverClass : py::DriverClass<HmiCore> {
  static const py::ClassSpec& spec();
};

struct HmiDriverShape {
  using Cls = HmiDriverClass;
  static constexpr std::string_view target = kDriverTarget;
  static std::string address(const HmiCore& c) { return c.addr_text(); }
  static log::Field address_field(std::string_view addr) { return log::display("addr", addr); }
};
// The driver of an instance under its borrows (see py/driver.hpp).
using HmiDriver = py::Driver<HmiDriverShape>;

// The core of an HmiDriver object (the class or a subclass), or nullptr with
// TypeError "'{}' object is not an instance of 'HmiDriver'" and the note
// naming `param`.  The caller holds the object's borrow for as long as it
// uses the core (HmiDriver::shared).
HmiCore* hmi_driver_core(PyObject* o, const char* param);

// The request path with its errors raised (nullopt then).
std::optional<StatePtr> send_hmi_message_py(HmiCore& core, Message msg);

// A register or count above 65535 raises ValueError "out of range integral
// type conversion attempted" before anything is taken; register 0 "Zero Index".
std::optional<HmiRequestHandle<std::vector<std::int16_t>>> request_register_read_py(HmiCore& core,
                                                                                   std::uint64_t index,
                                                                                   std::uint64_t count);

// The command text write; an index above 65535 or a joined text longer than
// 65535 bytes raises that ValueError before the sequence byte is taken.
std::optional<HmiRequestHandle<Unit>> write_command_py(HmiCore& core, std::uint64_t index,
                                                       std::span<const std::string> items);

// Waits for the state until the deadline, detached from the interpreter and
// looking for Ctrl-C at least every 100 ms: 1 set, 0 timed out, -1 raised.
int wait_state_py(const HmiHandleState& state, time_util::Deadline deadline);

// wait_command_ack for Python callers: waits at most `remaining` (zero: no
// wait), then decodes.  True acknowledged; false with the error raised
// (TimeoutError, the runner's error, or a signal handler's).
template <class T>
bool wait_command_ack_py(const HmiRequestHandle<T>& h, runtime::Duration remaining) {
  if (!h.state->is_set()) {
    const int r = remaining.is_zero() ? 0 : wait_state_py(*h.state, time_util::deadline_after(remaining.saturated()));
    if (r < 0) return false;
    if (r == 0) {
      hmi_error_to_py(HmiError::of(HmiErrorKind::Timeout));
      return false;
    }
  }
  auto out = decode_outcome(h);
  if (!out) {
    hmi_error_to_py(out.error());
    return false;
  }
  return true;
}

}  // namespace kestrune::hmi
