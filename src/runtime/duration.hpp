// Float seconds from callers into durations and deadlines: one set of rules
// for every time-out the module accepts.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/time_util.hpp"

namespace kestrune::runtime {

// A non-negative duration with nanosecond resolution and a 64-bit seconds
// part, as configuration holds it.
struct Duration {
  std::uint64_t secs = 0;
  std::uint32_t nanos = 0;

  // As a clock duration; anything beyond a century saturates there (no
  // deadline that far fits the clock anyway).
  std::chrono::nanoseconds saturated() const noexcept;
  // Whole milliseconds rounded up (a 1 ns time-out is not "none"), capped at
  // the largest 32-bit value.
  std::uint64_t millis_ceil() const noexcept;
  double seconds() const noexcept;
  bool is_zero() const noexcept { return secs == 0 && nanos == 0; }
};

inline constexpr const char* kBadSecondsText =
    "cannot convert float seconds to Duration: value is either too big or NaN";

// Rounded to the nearest nanosecond; nullopt (kBadSecondsText) for NaN,
// infinities, negatives and values beyond 2^64 seconds.
std::optional<Duration> duration_from_secs(double secs) noexcept;

// The deadline of a wait of `secs` from now; NaN, negative or beyond a
// century means no bound (nullopt).
std::optional<time_util::Deadline> wait_deadline(double secs) noexcept;

}  // namespace kestrune::runtime
