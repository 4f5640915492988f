/*
 * Turns double seconds into Duration values and deadlines, and a Duration back into clock units.
 * Ranges are checked while the value is still a double, because converting an out-of-range double
 * to an integer is undefined.
 */
#include "runtime/duration.hpp"

#include <cmath>

namespace kestrune::runtime {

namespace {
constexpr double kTwoTo64 = 18446744073709551616.0;
constexpr std::uint64_t kCenturySecs = 100ull * 365 * 24 * 3600;
}  // namespace

std::chrono::nanoseconds Duration::saturated() const noexcept {
  // Tested before converting: a century is about 3.15e18 ns, which fits signed 64 bits, while
  // larger counts could overflow.
  if (secs >= kCenturySecs) return std::chrono::seconds(kCenturySecs);
  return std::chrono::seconds(secs) + std::chrono::nanoseconds(nanos);
}

std::uint64_t Duration::millis_ceil() const noexcept {
  constexpr std::uint64_t cap = 4294967295ull;
  // Keeps secs * 1000 from overflowing; 4294967 s can still pass the cap through nanos, hence the
  // second check.
  if (secs >= cap / 1000 + 1) return cap;
  const std::uint64_t ms = secs * 1000 + nanos / 1'000'000 + (nanos % 1'000'000 ? 1 : 0);
  return ms >= cap ? cap : ms;
}

double Duration::seconds() const noexcept { return static_cast<double>(secs) + static_cast<double>(nanos) / 1e9; }

std::optional<Duration> duration_from_secs(double v) noexcept {
  if (!std::isfinite(v) || v >= kTwoTo64 || v < 0) return std::nullopt;
  double whole = std::floor(v);
  double ns = std::nearbyint((v - whole) * 1e9);
  // 1.9999999999 has a fraction that rounds to 1e9 ns, so it carries to 2 s and 0 ns.
  if (ns >= 1e9) {
    whole += 1;
    ns -= 1e9;
  }
  if (whole >= kTwoTo64) return std::nullopt;
  return Duration{static_cast<std::uint64_t>(whole), static_cast<std::uint32_t>(ns)};
}

std::optional<time_util::Deadline> wait_deadline(double secs) noexcept {
  // 3e9 s is about a century: beyond that the deadline would not fit the clock.
  if (std::isnan(secs) || secs < 0 || secs > 3.0e9) return std::nullopt;
  const double whole = std::floor(secs);
  const auto ns = static_cast<std::int64_t>(whole) * 1'000'000'000 +
                  static_cast<std::int64_t>(std::nearbyint((secs - whole) * 1e9));
  return time_util::deadline_after(std::chrono::nanoseconds(ns));
}

}  // namespace kestrune::runtime
