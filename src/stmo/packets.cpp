#include "stmo/packets.hpp"

#include <algorithm>

#include "base/number.hpp"
#include "runtime/wire.hpp"
#include "stmo/wire.hpp"

namespace kestrune::stmo {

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

StatusBits decode_status(std::uint8_t s) noexcept {
  return {
      .ready_for_commands = (s & 0x01) != 0,
      .command_received = (s & 0x02) != 0,
      .sysrdy = (s & 0x04) != 0,
      .in_motion = (s & 0x08) != 0,
      .packet_rate = static_cast<std::uint8_t>(s >> 4),
  };
}

std::array<float, 9> joints_from_fanuc_deg(joints::JointFormat format, joints::Template axes,
                                           const std::array<float, 9>& fanuc_deg) noexcept {
  return joints::convert_fanuc_joint_array(format, joints::JointFormat::FanucDeg, axes, fanuc_deg);
}

MotionCommand motion_from_pose(const PoseData& p) noexcept {
  MotionCommand c;
  c.joint_format = false;
  c.position = {p.x, p.y, p.z, p.w, p.p, p.r, p.e1, p.e2, p.e3};
  return c;
}

std::variant<MotionCommand, StmoError> motion_from_joints(joints::JointFormat format, joints::Template axes,
                                                                  std::vector<double>& values) {
  joints::convert_joints(joints::JointFormat::FanucDeg, format, axes, values);
  const std::size_t n = axes.size();
  if (n < 4 || n > 9) {
    // The real count: a template of 260 axes must not read as "4".
    return StmoError{StmoErrorKind::InvalidJointCount, 0, n, {}};
  }
  if (values.size() < n) return StmoError::joint_data_size(values.size());
  MotionCommand c;
  c.joint_format = true;
  std::copy_n(values.begin(), n, c.position.begin());
  return c;
}

namespace {

void put_bool(std::string& out, bool b) { out += b ? "true" : "false"; }

void put_io_type(std::string& out, std::uint8_t code) {
  if (const char* name = io_type_name(code)) {
    out += name;
  } else {
    number::write_u64(out, code);
  }
}

}  // namespace

std::string status_bits_text(const StatusBits& b) {
  std::string out = "StatusBitfield(ready_for_commands: ";
  put_bool(out, b.ready_for_commands);
  out += ", command_received: ";
  put_bool(out, b.command_received);
  out += ", sysrdy: ";
  put_bool(out, b.sysrdy);
  out += ", in_motion: ";
  put_bool(out, b.in_motion);
  out += ", packet_rate: ";
  number::write_u64(out, b.packet_rate);
  out += ')';
  return out;
}

std::string pose_text(const PoseData& p) { return wire::plain_text(p); }

std::string robot_status_text(const RobotStatus& s) {
  std::string out = "RobotStatePacket ( seq: ";
  number::write_u64(out, s.seq);
  out += ", status: ";
  out += status_bits_text(decode_status(s.status));
  out += ", read_io_type: ";
  number::write_u64(out, s.read_io_type);
  out += ", read_io_index: ";
  number::write_u64(out, s.read_io_index);
  out += ", read_io_mask: ";
  number::write_u64(out, s.read_io_mask);
  out += ", read_io_value: ";
  number::write_u64(out, s.read_io_value);
  out += ", time_stamp: ";
  number::write_u64(out, s.time_stamp);
  out += ", pose: ";
  out += pose_text(s.pose);
  out += ", joints: ";
  wire::Codec<std::array<float, 9>>::text(out, s.joints);
  out += ", motor_current: ";
  wire::Codec<std::array<float, 9>>::text(out, s.motor_current);
  out += " )";
  return out;
}

std::string motion_command_text(const MotionCommand& c) {
  std::string out = "MotionCommandPacketDouble { seq: ";
  number::write_u64(out, c.seq);
  out += ", last_command: ";
  put_bool(out, c.last_command);
  out += ", read_io_type: ";
  put_io_type(out, c.read_io_type);
  out += ", read_io_index: ";
  number::write_u64(out, c.read_io_index);
  out += ", read_io_mask: ";
  number::write_u64(out, c.read_io_mask);
  out += ", joint_format: ";
  put_bool(out, c.joint_format);
  out += ", write_io_type: ";
  put_io_type(out, c.write_io_type);
  out += ", write_io_index: ";
  number::write_u64(out, c.write_io_index);
  out += ", write_io_mask: ";
  number::write_u64(out, c.write_io_mask);
  out += ", write_io_value: ";
  number::write_u64(out, c.write_io_value);
  out += ", joints: ";
  wire::Codec<std::array<double, 9>>::text(out, c.position);
  out += " }";
  return out;
}

}  // namespace kestrune::stmo
