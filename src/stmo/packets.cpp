/*
 * Turns packet records into forms that are easier to use: names for I/O codes, flags from the
 * status byte, joints in another format and text for display. It also builds motion commands from
 * a pose or from joint values, and finds the first position that would not go out as a finite
 * number. The functions keep no state and report failure through their return value, so they can
 * be used without Python.
 */
#include "stmo/packets.hpp"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/float_util.hpp"
#include "base/number.hpp"
#include "base/struct_text.hpp"
#include "runtime/wire.hpp"
#include "stmo/wire.hpp"

namespace kestrune::stmo {

// The cases are generated from the same list as the enum, so a new member is named here without
// further work. Two members with one code would not compile, as the switch would hold a duplicate
// case.
const char* io_type_name(std::uint8_t code) noexcept {
  switch (code) {
#define KESTRUNE_STMO_IO_CASE(name, value) \
  case value:                              \
    return #name;
    KESTRUNE_STMO_IO_TYPES(KESTRUNE_STMO_IO_CASE)
#undef KESTRUNE_STMO_IO_CASE
  }
  return nullptr;
}

// For 0x2B, binary 0010 1011, bits 0, 1 and 3 are set and bit 2 is clear, so sysrdy alone is
// false; the upper half gives a packet_rate of 2.
StatusBits decode_status(std::uint8_t s) noexcept {
  return {
      .ready_for_commands = (s & 0x01) != 0,
      .command_received = (s & 0x02) != 0,
      .sysrdy = (s & 0x04) != 0,
      .in_motion = (s & 0x08) != 0,
      .packet_rate = static_cast<std::uint8_t>(s >> 4),
  };
}

// The target format comes first and the source second. Both have the same type, so swapping them
// would compile and convert the wrong way.
std::array<float, 9> joints_from_fanuc_deg(joints::JointFormat format, joints::Template axes,
                                           const std::array<float, 9>& fanuc_deg) noexcept {
  return joints::convert_fanuc_joint_array(format, joints::JointFormat::FanucDeg, axes, fanuc_deg);
}

// The component order is the one kPoseFieldNames reports errors by, so the two must agree.
MotionCommand motion_from_pose(const PoseData& p) noexcept {
  MotionCommand c;
  c.joint_format = false;
  c.position = {p.x, p.y, p.z, p.w, p.p, p.r, p.e1, p.e2, p.e3};
  return c;
}

std::variant<MotionCommand, StmoError> motion_from_joints(joints::JointFormat format, joints::Template axes,
                                                                  std::vector<double>& values) {
  // Conversion comes before both checks, so the caller's vector may already be changed when an
  // error is returned.
  joints::convert_joints(joints::JointFormat::FanucDeg, format, axes, values);
  const std::size_t n = axes.size();
  if (n < 4 || n > 9) {
    // The real count: a template of 260 axes must not read as "4".
    return StmoError{StmoErrorKind::InvalidJointCount, 0, n, {}};
  }
  // Extra values are accepted and ignored. Five values for a six-axis template give an error
  // carrying 5.
  if (values.size() < n) return StmoError::joint_data_size(values.size());
  MotionCommand c;
  c.joint_format = true;
  // Copies just the template's n values; positions from n on keep the default of MotionCommand.
  std::copy_n(values.begin(), n, c.position.begin());
  return c;
}

namespace {

// The I/O type of a command by its member name; a code that is no member as its number.
auto io_type(std::uint8_t code) {
  // Captures the code by value, since the parameter is gone by the time the returned writer runs.
  return [code](std::string& out) {
    if (const char* name = io_type_name(code)) {
      out += name;
    } else {
      number::write_u64(out, code);
    }
  };
}

// A list in its wire text, "[1.0, 2.0]".
template <class A>
auto list(const A& values) {
  // Captures by reference, so the values must outlive the writer; the text functions below use it
  // within one expression.
  return [&values](std::string& out) { wire::Codec<A>::text(out, values); };
}

}  // namespace

namespace {

// The pose components in position order, as the pose's layout names them.
constexpr auto kPoseFieldNames = []<class... Rows>(std::tuple<Rows...>*) {
  // The null pointer only carries the tuple type for deduction and is not read.
  return std::array<const char*, sizeof...(Rows)>{Rows::name.data()...};
}(static_cast<PoseDataLayout::rows*>(nullptr));
// nonfinite_position picks the name by position index, so there must be nine.
static_assert(kPoseFieldNames.size() == 9);

constexpr std::array<const char*, 9> kJointNames = {"J1", "J2", "J3", "J4", "J5", "J6", "J7", "J8", "J9"};

}  // namespace

// The version matters because it helps decide whether the positions are sent in single precision.
std::optional<NonFinitePosition> nonfinite_position(const MotionCommand& c, std::uint32_t version) noexcept {
  const bool single = motion_in_single_precision(c, version);
  const auto& names = c.joint_format ? kJointNames : kPoseFieldNames;
  for (std::size_t i = 0; i < c.position.size(); ++i) {
    const double v = c.position[i];
    // NaN and infinities are caught here first, so the next test sees finite doubles only.
    if (!std::isfinite(v)) return NonFinitePosition{names[i], false};
    // 1e39 is finite as a double but beyond the largest float, about 3.4e38, so it is reported as
    // narrowed.
    if (single && !std::isfinite(narrow_f32(v))) return NonFinitePosition{names[i], true};
  }
  return std::nullopt;
}

std::string status_bits_text(const StatusBits& b) {
  return StructText("StatusBitfield", kParens)
      .add("ready_for_commands", b.ready_for_commands)
      .add("command_received", b.command_received)
      .add("sysrdy", b.sysrdy)
      .add("in_motion", b.in_motion)
      .add("packet_rate", b.packet_rate)
      .close();
}

std::string pose_text(const PoseData& p) { return wire::plain_text(p); }

// Prints the I/O type as its number, where motion_command_text prints a name.
std::string robot_status_text(const RobotStatus& s) {
  return StructText("RobotStatePacket", kSpacedParens)
      .add("seq", s.seq)
      .add("status", status_bits_text(decode_status(s.status)))
      .add("read_io_type", s.read_io_type)
      .add("read_io_index", s.read_io_index)
      .add("read_io_mask", s.read_io_mask)
      .add("read_io_value", s.read_io_value)
      .add("time_stamp", s.time_stamp)
      .add("pose", pose_text(s.pose))
      .add("joints", list(s.joints))
      .add("motor_current", list(s.motor_current))
      .close();
}

// The nine positions appear under "joints" even for a pose; joint_format tells the two apart.
std::string motion_command_text(const MotionCommand& c) {
  return StructText("MotionCommandPacketDouble", kBraces)
      .add("seq", c.seq)
      .add("last_command", c.last_command)
      .add("read_io_type", io_type(c.read_io_type))
      .add("read_io_index", c.read_io_index)
      .add("read_io_mask", c.read_io_mask)
      .add("joint_format", c.joint_format)
      .add("write_io_type", io_type(c.write_io_type))
      .add("write_io_index", c.write_io_index)
      .add("write_io_mask", c.write_io_mask)
      .add("write_io_value", c.write_io_value)
      .add("joints", list(c.position))
      .close();
}

}  // namespace kestrune::stmo
