/*
 * Checks the conversions and text forms around the robot's status and motion packets. Joint values
 * go both ways between stored degrees and the other formats: joints_from_fanuc_deg works in single
 * precision and adds J2 to J3 for the absolute formats, while motion_from_joints works in double
 * precision and subtracts it again. Comparisons are exact, so the rounding steps and their order
 * are fixed here too. The rest covers status bits, IO names, packet texts and the search for
 * position values that would not go out as finite numbers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stmo/packets.hpp"

using namespace kestrune::stmo;
using kestrune::joints::JointFormat;
using kestrune::joints::JointType;
using kestrune::joints::kSix;
using kestrune::joints::Template;

namespace {

constexpr JointType R = JointType::Rotary;
constexpr JointType L = JointType::Linear;

// (v / 180) * pi, each step in single precision.
float to_rad(float v) {
  // The division is rounded to float before the multiplication; folding both constants into one
  // factor can change the last bit, and the tests compare exactly.
  const float q = v / 180.0f;
  return q * 3.1415927f;
}

// Distinct values make a moved entry visible. With the J2/J3 coupling the third becomes 20 + 30 =
// 50, which tests below expect.
const std::array<float, 9> kStored{10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f, 90.0f};

}  // namespace

TEST(StmoPackets, IoTypeNames) {
  const std::pair<int, const char*> members[] = {
      {0, "None"}, {1, "DI"},  {2, "DO"},  {8, "RI"},   {9, "RO"},   {11, "SI"}, {12, "SO"}, {16, "WI"},
      {17, "WO"},  {20, "UI"}, {21, "UO"}, {26, "WSI"}, {27, "WSO"}, {35, "F"},  {36, "M"},
  };
  for (const auto& [code, name] : members) {
    ASSERT_NE(io_type_name(static_cast<std::uint8_t>(code)), nullptr) << code;
    EXPECT_STREQ(io_type_name(static_cast<std::uint8_t>(code)), name);
  }
  int known = 0;
  // The sweep over all 256 byte values shows that the fifteen listed codes are the only named
  // ones; the others give nullptr.
  for (int c = 0; c < 256; ++c) known += io_type_name(static_cast<std::uint8_t>(c)) != nullptr;
  EXPECT_EQ(known, 15);
}

TEST(StmoPackets, StatusBits) {
  struct Case {
    std::uint8_t byte;
    bool ready, received, sysrdy, moving;
    int rate;
  };
  // Bits 0 to 3 are ready, received, sysrdy and moving, and the upper four bits are the rate. 0x2D
  // is 0010 1101: bits 0, 2 and 3 are set, bit 1 is clear, and the rate is 2.
  const Case cases[] = {
      {0x2D, true, false, true, true, 2},
      {0x00, false, false, false, false, 0},
      {0xFF, true, true, true, true, 15},
      {0xF2, false, true, false, false, 15},
      {0x14, false, false, true, false, 1},
  };
  for (const Case& c : cases) {
    const StatusBits b = decode_status(c.byte);
    EXPECT_EQ(b.ready_for_commands, c.ready) << int(c.byte);
    EXPECT_EQ(b.command_received, c.received) << int(c.byte);
    EXPECT_EQ(b.sysrdy, c.sysrdy) << int(c.byte);
    EXPECT_EQ(b.in_motion, c.moving) << int(c.byte);
    EXPECT_EQ(b.packet_rate, c.rate) << int(c.byte);
  }
  EXPECT_EQ(status_bits_text(decode_status(0x2D)),
            "StatusBitfield(ready_for_commands: true, command_received: false, sysrdy: true, in_motion: true, "
            "packet_rate: 2)");
}

TEST(StmoPackets, FanucDegJointsAreTheStoredOnes) {
  const JointType nine[] = {R, R, R, R, R, R, R, R, R};
  const JointType mixed[] = {L, R, L};
  // This format is the stored one, so there is neither coupling nor conversion, whether the
  // template is empty, all rotary or has linear axes.
  for (Template t : {Template{}, Template{kSix}, Template{nine}, Template{mixed}}) {
    EXPECT_EQ(joints_from_fanuc_deg(JointFormat::FanucDeg, t, kStored), kStored);
  }
}

TEST(StmoPackets, AbsoluteFormatsCoupleWhateverTheTemplate) {
  // Even an empty template gets the J2 + J3 sum. Putting the third value back afterwards lets one
  // comparison show that nothing else changed.
  auto deg = joints_from_fanuc_deg(JointFormat::AbsDeg, Template{}, kStored);
  EXPECT_EQ(deg[2], 50.0f);
  deg[2] = kStored[2];
  EXPECT_EQ(deg, kStored);
}

TEST(StmoPackets, AbsRadWithTwoRotaryAxes) {
  const JointType two[] = {R, R};
  const auto out = joints_from_fanuc_deg(JointFormat::AbsRad, two, kStored);
  EXPECT_EQ(out[0], to_rad(10.0f));
  EXPECT_EQ(out[1], to_rad(20.0f));
  EXPECT_EQ(out[2], 50.0f);  // coupled, but beyond the template: still degrees
  for (std::size_t i = 3; i < 9; ++i) EXPECT_EQ(out[i], kStored[i]) << i;
}

TEST(StmoPackets, RadianStepIsDividedFirst) {
  // One degree: divide-then-multiply lands one ulp above the product of the rounded constant.
  std::array<float, 9> one{1.0f};
  EXPECT_EQ(std::bit_cast<std::uint32_t>(joints_from_fanuc_deg(JointFormat::FanucRad, kSix, one)[0]), 0x3C8EFA36u);
  // Linear axes keep their value; a template longer than nine converts all nine.
  const JointType mixed[] = {L, R, L, R};
  auto out = joints_from_fanuc_deg(JointFormat::FanucRad, mixed, kStored);
  EXPECT_EQ(out[0], 10.0f);
  EXPECT_EQ(out[1], to_rad(20.0f));
  EXPECT_EQ(out[2], 30.0f);  // FanucRad: no coupling
  EXPECT_EQ(out[3], to_rad(40.0f));
  EXPECT_EQ(out[4], 50.0f);
  // Twelve axes meet nine slots here: the extra three must be ignored, not used as indexes.
  const std::vector<JointType> twelve(12, R);
  out = joints_from_fanuc_deg(JointFormat::FanucRad, twelve, kStored);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(out[i], to_rad(kStored[i])) << i;
}

TEST(StmoPackets, FromPoseWidensThePose) {
  PoseData p{1.0f, 2.5f, 0.1f, -4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
  const MotionCommand c = motion_from_pose(p);
  // Widening float to double is exact, so the 0.1f entry keeps its single-precision error and
  // equals 0.10000000149011612, not the double 0.1.
  const std::array<double, 9> want{1.0, 2.5, static_cast<double>(0.1f), -4.0, 5.0, 6.0, 7.0, 8.0, 9.0};
  EXPECT_EQ(c.position, want);
  EXPECT_EQ(c.position[2], 0.10000000149011612);
  // False marks the nine positions as a pose; nonfinite_position goes by this flag when it names a
  // field.
  EXPECT_FALSE(c.joint_format);
  EXPECT_FALSE(c.last_command);
  EXPECT_EQ(c.seq, 0u);
  EXPECT_EQ(c.read_io_type, 0);
  EXPECT_EQ(c.write_io_type, 0);
  EXPECT_EQ(c.write_io_value, 0);
  EXPECT_EQ(c.reserved, kMotionReserved);
  EXPECT_EQ(c.reserved, (std::array<std::uint16_t, 3>{0xFFFF, 0x3333, 0x3333}));
}

TEST(StmoPackets, FromJointsBuildsFanucDegrees) {
  std::vector<double> v{0, 10, 20, 0, 0, 0};
  auto made = motion_from_joints(JointFormat::AbsDeg, kSix, v);
  ASSERT_TRUE(std::holds_alternative<MotionCommand>(made));
  const MotionCommand& c = std::get<MotionCommand>(made);
  // J3 is decoupled by subtracting J2, 20 - 10 = 10, the reverse of joints_from_fanuc_deg, and the
  // three slots beyond the template are filled with zero.
  EXPECT_EQ(c.position, (std::array<double, 9>{0, 10, 10, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(c.joint_format);
  EXPECT_FALSE(c.last_command);
  EXPECT_EQ(c.seq, 0u);
  EXPECT_EQ(c.read_io_type, 0);
  EXPECT_EQ(c.read_io_index, 0);
  EXPECT_EQ(c.write_io_mask, 0);
  EXPECT_EQ(c.reserved, kMotionReserved);

  // Radians to degrees in double precision, J3 decoupled first.
  std::vector<double> rad{M_PI / 2, 0.5, 1.0, 0.25, 0, 0, 0};
  made = motion_from_joints(JointFormat::AbsRad, kSix, rad);
  ASSERT_TRUE(std::holds_alternative<MotionCommand>(made));
  const auto& p = std::get<MotionCommand>(made).position;
  // The expected value multiplies by 180 before dividing by pi; another order could round
  // differently and fail the exact comparison.
  EXPECT_EQ(p[0], (M_PI / 2 * 180.0) / M_PI);
  EXPECT_EQ(p[1], (0.5 * 180.0) / M_PI);
  EXPECT_EQ(p[2], (0.5 * 180.0) / M_PI);  // (1.0 - 0.5) in radians, then degrees
  EXPECT_EQ(p[3], (0.25 * 180.0) / M_PI);
}

TEST(StmoPackets, FromJointsCutsAndPads) {
  // The template decides how many values are used: with six axes the values 7 and 8 are dropped
  // and the last three slots are zero. Surplus values are no error.
  std::vector<double> eight{1, 2, 3, 4, 5, 6, 7, 8};
  auto made = motion_from_joints(JointFormat::FanucDeg, kSix, eight);
  ASSERT_TRUE(std::holds_alternative<MotionCommand>(made));
  EXPECT_EQ(std::get<MotionCommand>(made).position, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 0, 0, 0}));

  // The smallest and largest accepted templates.
  const JointType four[] = {R, R, R, R};
  std::vector<double> v4{1, 2, 3, 4};
  made = motion_from_joints(JointFormat::FanucDeg, four, v4);
  ASSERT_TRUE(std::holds_alternative<MotionCommand>(made));
  EXPECT_EQ(std::get<MotionCommand>(made).position, (std::array<double, 9>{1, 2, 3, 4, 0, 0, 0, 0, 0}));
  const JointType nine[] = {R, R, R, R, R, R, R, R, L};
  std::vector<double> v9{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  made = motion_from_joints(JointFormat::FanucDeg, nine, v9);
  ASSERT_TRUE(std::holds_alternative<MotionCommand>(made));
  EXPECT_EQ(std::get<MotionCommand>(made).position, (std::array<double, 9>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(StmoPackets, FromJointsRefusals) {
  struct Case {
    std::size_t axes;
    std::size_t values;
    StmoErrorKind kind;
    const char* text;
  };
  // Four to nine axes are accepted, and there must be at least as many values as axes.
  const Case cases[] = {
      {6, 5, StmoErrorKind::JointDataSizeError, "Joint data len is too small: 5"},
      {6, 0, StmoErrorKind::JointDataSizeError, "Joint data len is too small: 0"},
      {9, 8, StmoErrorKind::JointDataSizeError, "Joint data len is too small: 8"},
      // The axis count is checked first, even with enough values.
      {3, 6, StmoErrorKind::InvalidJointCount, "Invalid Joint Count: 3"},
      {3, 1, StmoErrorKind::InvalidJointCount, "Invalid Joint Count: 3"},
      {0, 0, StmoErrorKind::InvalidJointCount, "Invalid Joint Count: 0"},
      {10, 10, StmoErrorKind::InvalidJointCount, "Invalid Joint Count: 10"},
      // Not wrapped to 8 bits, which would read as the valid count 4.
      {260, 260, StmoErrorKind::InvalidJointCount, "Invalid Joint Count: 260"},
  };
  for (const Case& c : cases) {
    const std::vector<JointType> axes(c.axes, R);
    std::vector<double> values(c.values, 1.0);
    auto made = motion_from_joints(JointFormat::AbsDeg, axes, values);
    // std::get throws for an alternative that is not held, so the test must stop here if a command
    // came back.
    ASSERT_TRUE(std::holds_alternative<StmoError>(made)) << c.text;
    const auto& e = std::get<StmoError>(made);
    EXPECT_EQ(e.kind, c.kind);
    EXPECT_EQ(e.display(), c.text);
  }
}

TEST(StmoPackets, PoseText) {
  PoseData p;
  p.x = 1.0f;
  p.y = 2.5f;
  // Pose numbers print without a trailing .0 and without an exponent, even 1e20 and 1.5e-5 below;
  // the arrays in the other packet texts print 1.0 and 1e16 instead.
  EXPECT_EQ(pose_text(p), "PoseData { x: 1, y: 2.5, z: 0, w: 0, p: 0, r: 0, e1: 0, e2: 0, e3: 0 }");
  PoseData q{-2.25f, 0.1f, 1e20f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
             std::numeric_limits<float>::quiet_NaN(), 1.5e-5f, 123456.0f, -7.0f};
  EXPECT_EQ(pose_text(q),
            "PoseData { x: -2.25, y: 0.1, z: 100000000000000000000, w: inf, p: -inf, r: NaN, e1: 0.000015, "
            "e2: 123456, e3: -7 }");
}

TEST(StmoPackets, RobotStatusText) {
  RobotStatus s;
  s.seq = 4294967295u;
  s.status = 0x2D;
  s.read_io_type = 200;  // shown as received, a number
  s.read_io_index = 65535;
  s.read_io_mask = 2;
  s.read_io_value = 3;
  s.time_stamp = 123456;
  s.pose.x = 1.0f;
  s.pose.y = 2.5f;
  s.joints = {1.0f, 0.5f, 1e16f, 1.5e-5f, 0, 0, 0, 0, -3.0f};
  s.motor_current[8] = 0.25f;
  // The status byte is spelled out as its decoded bits, while read_io_type stays the raw number;
  // 200 is a code without a name.
  EXPECT_EQ(robot_status_text(s),
            "RobotStatePacket ( seq: 4294967295, status: StatusBitfield(ready_for_commands: true, "
            "command_received: false, sysrdy: true, in_motion: true, packet_rate: 2), read_io_type: 200, "
            "read_io_index: 65535, read_io_mask: 2, read_io_value: 3, time_stamp: 123456, "
            "pose: PoseData { x: 1, y: 2.5, z: 0, w: 0, p: 0, r: 0, e1: 0, e2: 0, e3: 0 }, "
            "joints: [1.0, 0.5, 1e16, 1.5e-5, 0.0, 0.0, 0.0, 0.0, -3.0], "
            "motor_current: [0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.25] )");
}

TEST(StmoPackets, MotionCommandText) {
  PoseData p;
  p.x = 1.0f;
  p.y = 2.5f;
  // The positions are printed under the label joints even when the command holds a pose;
  // joint_format tells the two apart.
  EXPECT_EQ(motion_command_text(motion_from_pose(p)),
            "MotionCommandPacketDouble { seq: 0, last_command: false, read_io_type: None, read_io_index: 0, "
            "read_io_mask: 0, joint_format: false, write_io_type: None, write_io_index: 0, write_io_mask: 0, "
            "write_io_value: 0, joints: [1.0, 2.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0] }");

  MotionCommand c;
  c.seq = 7;
  c.last_command = true;
  // Unlike in the status text, IO types print by name here: WSO and DI, where the zero codes above
  // gave None.
  c.read_io_type = static_cast<std::uint8_t>(IoType::WSO);
  c.read_io_index = 5;
  c.read_io_mask = 65535;
  c.joint_format = true;
  c.write_io_type = static_cast<std::uint8_t>(IoType::DI);
  c.write_io_index = 1;
  c.write_io_mask = 2;
  c.write_io_value = 3;
  c.position = {0.1, -1e16, 1.5e-5, 0, 0, 0, 0, 0, 123.456};
  EXPECT_EQ(motion_command_text(c),
            "MotionCommandPacketDouble { seq: 7, last_command: true, read_io_type: WSO, read_io_index: 5, "
            "read_io_mask: 65535, joint_format: true, write_io_type: DI, write_io_index: 1, write_io_mask: 2, "
            "write_io_value: 3, joints: [0.1, -1e16, 1.5e-5, 0.0, 0.0, 0.0, 0.0, 0.0, 123.456] }");
}

TEST(StmoPackets, NonFinitePositionNamesTheFirstOne) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // Below the halfway point to 2^128 single precision rounds to FLT_MAX; from it on, to infinity.
  constexpr double kRoundsDown = 0x1.fffffefffffffp127;
  // Exactly halfway between FLT_MAX and 2^128. Ties round to even, which here means up, so
  // conversion to float gives infinity although the double is finite.
  constexpr double kRoundsUp = 0x1.ffffffp127;
  // narrowed is true when the double itself is finite and only the conversion to single precision
  // makes it infinite; a value that is already NaN or infinite gives false.
  struct Case {
    bool joints;
    std::size_t at;
    double value;
    std::uint32_t version;
    const char* field;  // nullptr: none refused
    bool narrowed;
  };
  const Case cases[] = {
      {true, 1, kNaN, 3, "J2", false},
      {true, 8, -kInf, 1, "J9", false},
      {true, 0, kRoundsUp, 1, "J1", true},
      {true, 0, -kRoundsUp, 1, "J1", true},
      {true, 0, kRoundsDown, 1, nullptr, false},
      // Joints go out in double precision from version 2 on.
      {true, 0, kRoundsUp, 2, nullptr, false},
      {true, 0, 1e300, 3, nullptr, false},
      // A pose goes out in single precision whatever the version.
      {false, 2, kRoundsUp, 3, "z", true},
      {false, 4, kInf, 3, "p", false},
      {false, 6, kNaN, 1, "e1", false},
  };
  for (const Case& k : cases) {
    MotionCommand c;
    c.joint_format = k.joints;
    c.position[k.at] = k.value;
    // Index 8 has no slot after it, so nothing may be written there. In the rows with a null field
    // the index is 0, so this NaN lands in slot 1 and is reported as J2.
    if (k.at + 1 < c.position.size()) c.position[k.at + 1] = kNaN;  // only the first is named
    const std::optional<NonFinitePosition> got = nonfinite_position(c, k.version);
    if (k.field == nullptr) {
      // The NaN after it is the one named.
      ASSERT_TRUE(got.has_value()) << k.value;
      EXPECT_STREQ(got->field, "J2") << k.value;
      EXPECT_FALSE(got->narrowed) << k.value;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << k.field;
    EXPECT_STREQ(got->field, k.field);
    EXPECT_EQ(got->narrowed, k.narrowed) << k.field;
  }
  MotionCommand finite;
  finite.joint_format = true;
  // 1e38 is within the float range of about 3.4e38, so even version 1, which sends joints in
  // single precision, has nothing to refuse.
  finite.position = {1, -2, 3, 1e38, -1e38, 0, 0, 0, 0};
  EXPECT_FALSE(nonfinite_position(finite, 1).has_value());
}
