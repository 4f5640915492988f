// StmoHandle: tells Python when a command_motion batch has gone out
// completely.  It carries no result: once set it yields None.  A batch whose
// commands were dropped ends the handle's waits with the reason (Not started
// after a stop(), Not connected when the connection ended) instead of
// leaving them blocked; such a handle is never set.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <span>

#include "base/time_util.hpp"
#include "py/handle.hpp"
#include "runtime/duration.hpp"
#include "stmo/thread_records.hpp"

namespace kestrune::stmo {

struct StmoHandleTraits {
  using Value = StmoHandlePtr;
  static constexpr const char* name = "StmoHandle";
  static constexpr const char* doc = "";
  static constexpr std::int64_t wait_bound_secs = 0;  // wait() has no bound
  static constexpr const py::Type& result = py::kNoneType;
  static constexpr const char* summary =
      "A batch of motion commands: done once the I/O thread has sent them all, or dropped them.";
  static constexpr const char* raises_unset =
      "Exception: \"StreamMotionError: Response has not been fulfilled yet\" while the batch is not sent.";
  static constexpr const char* raises_timeout =
      "TimeoutError: \"Timeout\" when the batch is neither sent nor dropped by then.";
  static constexpr const char* raises_failed =
      "Exception: \"StreamMotionError: Not connected\" or \"StreamMotionError: Not started\": the batch was "
      "dropped, as the connection ended or a stop came first.";
  static constexpr bool generic = false;
  static constexpr const char* timeout_default = "10.0";
  // Done (sent or dropped): what the waits wait for.
  static const detail::CellCore& cell(const Value& v) noexcept { return v->done_cell(); }
  static bool is_set(const Value& v) noexcept { return v->is_set(); }
  static PyObject* read(const Value& v);
  static PyObject* raise_timeout();
  static bool timeout_deadline(PyObject* o, std::optional<time_util::Deadline>& out);
  static constexpr const py::Type& timeout_type = py::kDurationSecsType;
  static PyObject* str(const Value& v);
  // `seqs`: the sequence numbers its commands went out under.
  static const PyGetSetDef getset[];
  static constexpr py::Member kTypingMembers[] = {py::property_member("seqs", py::kIntListType)};
  static constexpr std::span<const py::Member> typing = kTypingMembers;
};
using StmoHandleClass = py::HandleClass<StmoHandleTraits>;

// A new StmoHandle on `state` (new reference).
PyObject* stmo_handle_into_py(StmoHandlePtr state);

// A `timeout_secs` argument as a duration: absent (nullptr) is `fallback`;
// `single` rounds the value to single precision first, and `secs_out`, if
// given, receives the value so converted.  Negative values fail
// with "cannot convert float seconds to Duration: value is negative", NaN,
// infinities and huge values with the "too big or NaN" text, both as the
// module's internal-failure exception; a non-number with TypeError noting
// `timeout_secs`.
bool timeout_arg(PyObject* o, double fallback, bool single, runtime::Duration& out, double* secs_out = nullptr);

}  // namespace kestrune::stmo
