// Float seconds from Python: the duration and wait-deadline rules of
// runtime/duration.hpp with their Python errors.
#pragma once

#include <optional>

#include "py/convert.hpp"
#include "runtime/duration.hpp"

namespace kestrune::py {

// `secs` as a duration, or ValueError with the conversion text.
inline bool to_duration(double secs, runtime::Duration& out) noexcept {
  if (auto d = runtime::duration_from_secs(secs)) {
    out = *d;
    return true;
  }
  PyErr_SetString(PyExc_ValueError, runtime::kBadSecondsText);
  return false;
}

inline constexpr const char* kNegativeSecondsText = "cannot convert float seconds to Duration: value is negative";

// The rule of the Stream Motion, HSPO and HMI time-outs: a negative, NaN or
// too large `secs` is the module's internal-fault exception with its text.
inline bool to_duration_checked(double secs, runtime::Duration& out) noexcept {
  if (secs < 0) {
    raise_internal(kNegativeSecondsText);
    return false;
  }
  if (auto d = runtime::duration_from_secs(secs)) {
    out = *d;
    return true;
  }
  raise_internal(runtime::kBadSecondsText);
  return false;
}

// The stubs' type of an argument that to_duration_checked converts: its
// callable names the exception in its Raises section.
inline constexpr Type kDurationSecsType = seconds_type(
    nullptr,
    "InternalError: \"cannot convert float seconds to Duration: value is negative\" for a negative time-out, "
    "\"cannot convert float seconds to Duration: value is either too big or NaN\" for NaN or one of 2^64 s or "
    "more (a BaseException, not an Exception).");
// The same for a call that refuses a time-out of 0 or less itself, before the conversion.
inline constexpr Type kPositiveDurationSecsType = seconds_type(
    nullptr,
    "InternalError: \"cannot convert float seconds to Duration: value is either too big or NaN\" for NaN or a "
    "time-out of 2^64 s or more (a BaseException, not an Exception).");

// The `timeout_secs` argument of a timed wait: a float whose NaN, negative
// or huge values mean no bound.
inline bool wait_deadline_arg(PyObject* o, std::optional<time_util::Deadline>& out) {
  double secs = 0;
  if (!arg(o, "timeout_secs", secs)) return false;
  out = runtime::wait_deadline(secs);
  return true;
}
// Its type in the stubs, whose doc says so.
inline constexpr Type kWaitSecsType = seconds_type(
    "A negative or NaN `timeout_secs`, or one of 2^64 s or more, waits without bound; 0 checks without blocking.",
    nullptr);

}  // namespace kestrune::py
