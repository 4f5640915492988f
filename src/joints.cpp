/*
 * Converts joint values between absolute and FANUC forms and between radians and degrees. All
 * three public functions take the same two steps in the same order: the J2/J3 coupling in the
 * source unit, then the unit change of the rotary axes. They differ in precision and in the
 * arithmetic of the unit change, which each passes in as a pair of lambdas.
 */
#include "joints.hpp"

#include <algorithm>

namespace kestrune::joints {

namespace {

constexpr bool is_fanuc(JointFormat f) { return f == JointFormat::FanucRad || f == JointFormat::FanucDeg; }
constexpr bool is_degrees(JointFormat f) { return f == JointFormat::AbsDeg || f == JointFormat::FanucDeg; }

// J3 (index 2) against J2 (index 1), in the source unit, before any unit change.
template <class T>
void couple(JointFormat to, JointFormat from, T* v) {
  // FANUC's J3 is relative to J2: J2 = 10 and J3 = 5 give an absolute J3 of 15, and 15 - 10 leads
  // back to 5. Between two formats of the same kind J3 stays as it is.
  if (is_fanuc(from) && !is_fanuc(to)) {
    v[2] = v[1] + v[2];
  } else if (!is_fanuc(from) && is_fanuc(to)) {
    v[2] = v[2] - v[1];
  }
}

template <class T, class ToDeg, class ToRad>
void change_units(JointFormat to, JointFormat from, Template axes, T* v, std::size_t n, ToDeg to_deg,
                  ToRad to_rad) {
  if (is_degrees(from) == is_degrees(to)) return;
  // The shorter of template and values sets the limit: six axes over nine values leave the last
  // three in their old unit.
  std::size_t m = std::min(axes.size(), n);
  for (std::size_t i = 0; i < m; ++i) {
    // A linear axis holds a distance, so degrees and radians do not apply to it.
    if (axes[i] != JointType::Rotary) continue;
    v[i] = is_degrees(to) ? to_deg(v[i]) : to_rad(v[i]);
  }
}

// The two single-precision forms differ only in their arithmetic, which
// each keeps to the bit.
template <class ToDeg, class ToRad>
Array9 convert_array(JointFormat to, JointFormat from, Template axes, Array9 v, ToDeg to_deg, ToRad to_rad) {
  if (to == from) return v;
  couple(to, from, v.data());
  change_units(to, from, axes, v.data(), v.size(), to_deg, to_rad);
  return v;
}

}  // namespace

void convert_joints(JointFormat to, JointFormat from, Template axes, std::vector<double>& values) noexcept {
  if (to == from) return;
  constexpr double k180 = 180.0;
  constexpr double kPi = 3.141592653589793;
  // The coupling touches v[1] and v[2]; a shorter list skips it but still gets its unit change.
  if (values.size() >= 3) couple(to, from, values.data());
  change_units(
      to, from, axes, values.data(), values.size(), [](double x) { return (x * k180) / kPi; },
      [](double x) { return (x / k180) * kPi; });
}

Array9 convert_joint_array(JointFormat to, JointFormat from, Template axes, Array9 v) noexcept {
  constexpr float kToDeg = 57.29578f;
  constexpr float kToRad = 0.017453292f;
  return convert_array(
      to, from, axes, v, [](float x) { return x * kToDeg; }, [](float x) { return x * kToRad; });
}

Array9 convert_fanuc_joint_array(JointFormat to, JointFormat from, Template axes, Array9 v) noexcept {
  constexpr float k180 = 180.0f;
  constexpr float kPi = 3.1415927f;
  return convert_array(
      to, from, axes, v, [](float x) { return (x * k180) / kPi; }, [](float x) { return (x / k180) * kPi; });
}

}  // namespace kestrune::joints
