// The HSPO records: the three packets with the header they share, the
// variant a datagram decodes to and the broker's index of a stream.  Plain
// values, no Python; their wire layouts are in hspo/wire.hpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "joints.hpp"

namespace kestrune::hspo {

// The broker's index of a stream: selects a receiver's channel and stream state.
enum class PacketKind : std::uint8_t { Tcp = 0, Joint = 1, Var = 2 };
inline constexpr std::size_t kKinds = 3;

inline constexpr std::uint16_t kTcpType = 1;
inline constexpr std::uint16_t kJointType = 4;
inline constexpr std::uint16_t kVarType = 16;

// The header every packet starts with; `Type` is the packet's type code.
template <std::uint16_t Type>
struct StreamHeader {
  std::uint32_t version = 0;
  std::uint32_t index = 0;
  std::uint32_t clock = 0;
  std::uint16_t type = Type;
};

struct TcpPacket : StreamHeader<kTcpType> {
  std::uint16_t motion_group = 0;
  float x = 0, y = 0, z = 0, yaw = 0, pitch = 0, roll = 0;
  std::uint32_t status = 0;
  std::uint32_t io = 0;
};

struct JointPacket : StreamHeader<kJointType> {
  std::uint16_t motion_group = 0;
  std::array<float, 9> joints{};  // FANUC radians: J3 relative to J2
  std::uint32_t status = 0;
  std::uint32_t io = 0;
};

struct VarPacket : StreamHeader<kVarType> {
  std::array<float, 10> data{};  // on the wire from offset 14, not 4-byte aligned
};

using Packet = std::variant<TcpPacket, JointPacket, VarPacket>;

inline PacketKind kind_of(const Packet& p) noexcept { return static_cast<PacketKind>(p.index()); }

// The stored FANUC-radian joints in `format` for `axes`, in single precision.
inline joints::Array9 joints_in(const JointPacket& p, joints::JointFormat format, joints::Template axes) noexcept {
  return joints::convert_fanuc_joint_array(format, joints::JointFormat::FanucRad, axes, p.joints);
}

}  // namespace kestrune::hspo
