// The HSPO datagrams: big-endian, a 14-byte header (version, index, clock,
// type) and one of three fixed bodies.  Records, decoding and the string
// forms; Python-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "joints.hpp"
#include "runtime/wire.hpp"

namespace kestrune::hspo {

// The broker's index of a stream: selects a receiver's channel and stream state.
enum class PacketKind : std::uint8_t { Tcp = 0, Joint = 1, Var = 2 };
inline constexpr std::size_t kKinds = 3;

inline constexpr std::uint16_t kTcpType = 1;
inline constexpr std::uint16_t kJointType = 4;
inline constexpr std::uint16_t kVarType = 16;
inline constexpr std::size_t kHeaderLen = 14;

// The header every packet starts with; `Type` is the packet's type code.
template <std::uint16_t Type>
struct StreamHeader {
  std::uint32_t version = 0;
  std::uint32_t index = 0;
  std::uint32_t clock = 0;
  std::uint16_t type = Type;
};
template <class P>
using HeaderRows = wire::Rows<wire::F<"version", &P::version>, wire::F<"index", &P::index>,
                              wire::F<"clock", &P::clock>, wire::F<"type", &P::type>>;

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

using TcpPacketLayout =
    wire::Layout<"TcpCartesianPositionPacket", HeaderRows<TcpPacket>, wire::F<"motion_group", &TcpPacket::motion_group>,
                 wire::F<"x", &TcpPacket::x>, wire::F<"y", &TcpPacket::y>, wire::F<"z", &TcpPacket::z>,
                 wire::F<"yaw", &TcpPacket::yaw>, wire::F<"pitch", &TcpPacket::pitch>,
                 wire::F<"roll", &TcpPacket::roll>, wire::F<"status", &TcpPacket::status>,
                 wire::F<"io", &TcpPacket::io>>;
[[maybe_unused]] constexpr TcpPacketLayout wire_layout(const TcpPacket&) { return {}; }

using JointPacketLayout =
    wire::Layout<"JointAnglesPacket", HeaderRows<JointPacket>, wire::F<"motion_group", &JointPacket::motion_group>,
                 wire::F<"joints", &JointPacket::joints>, wire::F<"status", &JointPacket::status>,
                 wire::F<"io", &JointPacket::io>>;
[[maybe_unused]] constexpr JointPacketLayout wire_layout(const JointPacket&) { return {}; }

using VarPacketLayout = wire::Layout<"VariablesPacket", HeaderRows<VarPacket>, wire::F<"data", &VarPacket::data>>;
[[maybe_unused]] constexpr VarPacketLayout wire_layout(const VarPacket&) { return {}; }

static_assert(wire::size_v<TcpPacket> == 48);
static_assert(wire::size_v<JointPacket> == 60);
static_assert(wire::size_v<VarPacket> == 54);

using Packet = std::variant<TcpPacket, JointPacket, VarPacket>;

inline PacketKind kind_of(const Packet& p) noexcept { return static_cast<PacketKind>(p.index()); }

// The kind a datagram's header announces: nothing when it is shorter than
// the header or its type is not 1, 4 or 16.
std::optional<PacketKind> peek_kind(std::span<const std::uint8_t> datagram) noexcept;

// The record of a datagram of the announced kind; false when the datagram
// is too short for it.  Bytes after the record are not looked at.
bool decode_tcp(std::span<const std::uint8_t> datagram, TcpPacket& out) noexcept;
bool decode_joint(std::span<const std::uint8_t> datagram, JointPacket& out) noexcept;
bool decode_var(std::span<const std::uint8_t> datagram, VarPacket& out) noexcept;

// The whole rule: header, type, size, fields.  Nothing for a datagram to ignore.
std::optional<Packet> decode_packet(std::span<const std::uint8_t> datagram) noexcept;

// The wire bytes of a record (for tests and fake senders).
std::array<std::uint8_t, 48> encode(const TcpPacket& p) noexcept;
std::array<std::uint8_t, 60> encode(const JointPacket& p) noexcept;
std::array<std::uint8_t, 54> encode(const VarPacket& p) noexcept;

// The string forms: the layout's plain text (pose values "1", "0.5"; lists in debug text).
std::string packet_text(const TcpPacket& p);
std::string packet_text(const JointPacket& p);
std::string packet_text(const VarPacket& p);

// The stored FANUC-radian joints in `format` for `axes`, in single precision.
joints::Array9 joints_in(const JointPacket& p, joints::JointFormat format, joints::Template axes) noexcept;

}  // namespace kestrune::hspo
