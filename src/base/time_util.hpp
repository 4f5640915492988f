// Wall-clock time stamps in 100-ns ticks since 1601-01-01T00:00:00 UTC, and
// monotonic deadlines.  Stamps are for reporting only; every timeout and
// deadline uses the monotonic clock so wall-clock steps cannot shorten or
// stretch a wait.
#pragma once

#include <chrono>
#include <compare>
#include <cstdint>

namespace kestrune::time_util {

struct SystemTime {
  std::uint64_t ticks;

  friend constexpr bool operator==(SystemTime, SystemTime) noexcept = default;
  friend constexpr auto operator<=>(SystemTime, SystemTime) noexcept = default;
};

// 1970-01-01T00:00:00 UTC in ticks.
inline constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ULL;
inline constexpr std::uint64_t kTicksPerSecond = 10'000'000ULL;

// CLOCK_REALTIME as ticks; a reading before 1970 is clamped to the Unix epoch.
SystemTime now() noexcept;

// Nanoseconds since the Unix epoch as ticks, with the same clamp as now()
// (negative -> epoch).  Sub-tick nanoseconds are truncated.
SystemTime from_unix_ns(std::int64_t unix_ns) noexcept;

// Whole seconds since 1970 plus the sub-second remainder; a stamp before the
// epoch gives 0.0.
double to_unix_seconds(SystemTime t) noexcept;

using MonoClock = std::chrono::steady_clock;
using Deadline = MonoClock::time_point;

// now + timeout, saturating instead of overflowing for huge timeouts; a
// negative timeout gives a deadline that has already passed.
Deadline deadline_after(std::chrono::nanoseconds timeout) noexcept;

// Time left until `deadline`, never negative.
std::chrono::nanoseconds remaining(Deadline deadline) noexcept;

inline bool expired(Deadline deadline) noexcept { return MonoClock::now() >= deadline; }

}  // namespace kestrune::time_util
