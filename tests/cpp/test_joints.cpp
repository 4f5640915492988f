/*
 * Pins down joint conversion to the last bit and the sharing rules of BorrowFlag. The conversion
 * tests cover two fixed-array routines, whose results differ by one bit, and a list routine with
 * its own rule for short input. The borrow test is independent of them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "joints.hpp"
#include "sync/borrow.hpp"

using namespace kestrune::joints;

namespace {
// Copying the bytes gives the exact representation, so a difference of one unit in the last place
// is visible.
std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
Array9 one(std::size_t i, float v) {
  Array9 a{};
  a[i] = v;
  return a;
}
}  // namespace

// The two routines round differently on the same input, 0x42652EE1 against 0x42652EE0, so they
// can't be merged or share one formula.
TEST(Joints, SinglePrecisionFormsDifferInTheLastBit) {
  // 1 radian on J1 (no coupling involved).
  EXPECT_EQ(bits(convert_joint_array(JointFormat::AbsDeg, JointFormat::AbsRad, kSix, one(0, 1.0f))[0]), 0x42652EE1u);
  EXPECT_EQ(bits(convert_fanuc_joint_array(JointFormat::FanucDeg, JointFormat::FanucRad, kSix, one(0, 1.0f))[0]),
            0x42652EE0u);
  // 1 degree.
  EXPECT_EQ(bits(convert_joint_array(JointFormat::AbsRad, JointFormat::AbsDeg, kSix, one(0, 1.0f))[0]), 0x3C8EFA35u);
  EXPECT_EQ(bits(convert_fanuc_joint_array(JointFormat::FanucRad, JointFormat::FanucDeg, kSix, one(0, 1.0f))[0]),
            0x3C8EFA36u);
}

TEST(Joints, ConstantsAreTheNearestSingles) {
  EXPECT_EQ(bits(57.29578f), 0x42652EE1u);
  EXPECT_EQ(bits(0.017453292f), 0x3C8EFA35u);
  EXPECT_EQ(bits(3.1415927f), 0x40490FDBu);
}

TEST(Joints, CouplingAlwaysAppliesInArrays) {
  Array9 v{0, 10, 30, 0, 0, 0, 0, 0, 0};
  // The template is empty, yet the third value still becomes 30 - 10 = 20. The way back adds the
  // 10 again.
  auto r = convert_joint_array(JointFormat::FanucDeg, JointFormat::AbsDeg, Template{}, v);
  EXPECT_EQ(r[2], 20.0f);
  auto back = convert_fanuc_joint_array(JointFormat::AbsDeg, JointFormat::FanucDeg, Template{}, r);
  EXPECT_EQ(back[2], 30.0f);
  // Same format: untouched.
  EXPECT_EQ(convert_joint_array(JointFormat::AbsRad, JointFormat::AbsRad, kSix, v), v);
}

TEST(Joints, ListConversionCouplesOnlyWithThreeValues) {
  std::vector<double> two{1.0, 1.0};
  // With two values there is no third to adjust, and both formats are radians, so nothing changes.
  // With three, 3 - 1 = 2.
  convert_joints(JointFormat::FanucRad, JointFormat::AbsRad, kSix, two);
  EXPECT_EQ(two, (std::vector<double>{1.0, 1.0}));
  std::vector<double> three{0.0, 1.0, 3.0};
  convert_joints(JointFormat::FanucRad, JointFormat::AbsRad, kSix, three);
  EXPECT_EQ(three[2], 2.0);
  std::vector<double> linear{0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1000.0};
  // The seventh axis is linear, so its 1000 is not scaled by the degree-to-radian factor.
  convert_joints(JointFormat::AbsDeg, JointFormat::AbsRad, kSixLinearTrack, linear);
  EXPECT_EQ(linear[6], 1000.0);
}

TEST(Borrow, SharedAndExclusiveExcludeEachOther) {
  kestrune::BorrowFlag f;
  ASSERT_TRUE(f.try_shared());
  ASSERT_TRUE(f.try_shared());
  // Two shared holders are active, and one would be enough to refuse the exclusive claim. Each
  // successful claim needs its own release before the other kind can succeed.
  EXPECT_FALSE(f.try_exclusive());
  f.release_shared();
  f.release_shared();
  ASSERT_TRUE(f.try_exclusive());
  EXPECT_FALSE(f.try_shared());
  EXPECT_FALSE(f.try_exclusive());
  f.release_exclusive();
  EXPECT_TRUE(f.try_shared());
  f.release_shared();
  EXPECT_EQ(f.count.load(), 0);
}
