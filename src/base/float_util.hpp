#pragma once

#include <bit>
#include <cstdint>
#include <limits>

namespace kestrune {

// The one place where a double becomes a single-precision value:
// round to nearest, overflow to infinity.  A bare cast is undefined beyond
// the single range, so the overflow is decided here.
constexpr float narrow_f32(double v) noexcept {
  // Halfway between FLT_MAX and 2^128: below it a value rounds to FLT_MAX;
  // from it on the tie goes to the even 2^128, which overflows.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (v != v) {
    // A NaN as the hardware narrows it: sign and leading payload kept, made quiet.
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const auto sign = static_cast<std::uint32_t>(bits >> 32) & 0x8000'0000u;
    const auto payload = static_cast<std::uint32_t>(bits >> 29) & 0x007F'FFFFu;
    return std::bit_cast<float>(sign | 0x7FC0'0000u | payload);
  }
  if (v >= kOverflow) return std::numeric_limits<float>::infinity();
  if (v <= -kOverflow) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

}  // namespace kestrune
