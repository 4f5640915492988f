// Joint formats and the conversion of joint values between them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kestrune::joints {

enum class JointFormat : std::uint8_t { AbsRad = 0, FanucRad = 1, AbsDeg = 2, FanucDeg = 3 };
enum class JointType : std::uint8_t { Linear = 0, Rotary = 1 };

using Template = std::span<const JointType>;
using Array9 = std::array<float, 9>;

// Element-wise conversions.  Each step is one IEEE operation in the element's
// precision, in the order written, so results match to the last bit.
void convert_joints(JointFormat to, JointFormat from, Template axes, std::vector<double>& values) noexcept;
// Unit change by the single-precision constants 57.29578 and 0.017453292.
Array9 convert_joint_array(JointFormat to, JointFormat from, Template axes, Array9 values) noexcept;
// Unit change by (v * 180) / pi and (v / 180) * pi in single precision.
Array9 convert_fanuc_joint_array(JointFormat to, JointFormat from, Template axes, Array9 values) noexcept;

inline constexpr JointType kSix[] = {JointType::Rotary, JointType::Rotary, JointType::Rotary,
                                     JointType::Rotary, JointType::Rotary, JointType::Rotary};
inline constexpr JointType kSixLinearTrack[] = {JointType::Rotary, JointType::Rotary, JointType::Rotary,
                                                JointType::Rotary, JointType::Rotary, JointType::Rotary,
                                                JointType::Linear};
inline constexpr JointType kFour[] = {JointType::Rotary, JointType::Rotary, JointType::Rotary, JointType::Rotary};
inline constexpr JointType kFourLinearTrack[] = {JointType::Rotary, JointType::Rotary, JointType::Rotary,
                                                 JointType::Rotary, JointType::Linear};
inline constexpr JointType kFive[] = {JointType::Rotary, JointType::Rotary, JointType::Rotary, JointType::Rotary,
                                      JointType::Rotary};
inline constexpr JointType kFiveLinearTrack[] = {JointType::Rotary, JointType::Rotary, JointType::Rotary,
                                                 JointType::Rotary, JointType::Rotary, JointType::Linear};

}  // namespace kestrune::joints

namespace kestrune {

// Nine joint values as one record (the Python JointAngles and the RMI joint target).
struct JointAnglesValue {
  float j1 = 0, j2 = 0, j3 = 0, j4 = 0, j5 = 0, j6 = 0, j7 = 0, j8 = 0, j9 = 0;

  joints::Array9 to_array() const { return {j1, j2, j3, j4, j5, j6, j7, j8, j9}; }
  static JointAnglesValue from_array(const joints::Array9& a) {
    return {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]};
  }
};

}  // namespace kestrune
