/*
 * Converts between Unix time and 100-ns tick stamps, and does the arithmetic of monotonic
 * deadlines. Stamps before 1970 are clamped to the epoch on the way in and read as zero on the way
 * out. Deadlines saturate at both ends, so callers can pass huge or negative timeouts.
 */
#include "base/time_util.hpp"

#include <ctime>

namespace kestrune::time_util {

namespace {

constexpr std::uint64_t kNanosPerTick = 100;

SystemTime from_timespec(const timespec& ts) noexcept {
  // Also keeps a negative count from wrapping to a huge value in the unsigned cast below.
  if (ts.tv_sec < 0) return SystemTime{kUnixEpochTicks};
  // Seconds and nanoseconds separately: sec * 1e9 could overflow int64 long
  // before the tick count overflows.
  const auto secs = static_cast<std::uint64_t>(ts.tv_sec);
  const auto sub = static_cast<std::uint64_t>(ts.tv_nsec) / kNanosPerTick;
  return SystemTime{kUnixEpochTicks + secs * kTicksPerSecond + sub};
}

}  // namespace

SystemTime now() noexcept {
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return SystemTime{kUnixEpochTicks};
  return from_timespec(ts);
}

SystemTime from_unix_ns(std::int64_t unix_ns) noexcept {
  if (unix_ns < 0) return SystemTime{kUnixEpochTicks};
  return SystemTime{kUnixEpochTicks + static_cast<std::uint64_t>(unix_ns) / kNanosPerTick};
}

double to_unix_seconds(SystemTime t) noexcept {
  if (t.ticks <= kUnixEpochTicks) return 0.0;
  const std::uint64_t since = t.ticks - kUnixEpochTicks;
  // Split in integers first, so the whole seconds and the remainder each convert to double without
  // rounding.
  const std::uint64_t secs = since / kTicksPerSecond;
  const std::uint64_t sub_ticks = since % kTicksPerSecond;
  return static_cast<double>(secs) + static_cast<double>(sub_ticks * kNanosPerTick) / 1e9;
}

Deadline deadline_after(std::chrono::nanoseconds timeout) noexcept {
  const Deadline start = MonoClock::now();
  if (timeout <= std::chrono::nanoseconds::zero()) return start;
  // Comparing with the room left avoids computing start + step, which could overflow.
  const auto room = Deadline::max() - start;
  const auto step = std::chrono::duration_cast<MonoClock::duration>(timeout);
  if (step >= room) return Deadline::max();
  return start + step;
}

std::chrono::nanoseconds remaining(Deadline deadline) noexcept {
  // One reading serves both the test and the subtraction, so the result cannot turn negative in
  // between.
  const Deadline t = MonoClock::now();
  if (t >= deadline) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - t);
}

}  // namespace kestrune::time_util
