#pragma once

namespace kestrune {

// The one place where a double becomes a single-precision value:
// round to nearest, overflow to infinity.
inline float narrow_f32(double v) noexcept { return static_cast<float>(v); }

}  // namespace kestrune
