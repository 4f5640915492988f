// The HSPO datagrams: big-endian, a 14-byte header (version, index, clock,
// type) and one of three fixed bodies.  The layouts of the records of
// hspo/records.hpp, decoding, encoding and the string forms; Python-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "hspo/records.hpp"
#include "runtime/wire.hpp"

namespace kestrune::hspo {

// Bytes of the header in front of every packet.
inline constexpr std::size_t kHeaderLen = 14;

// The header's rows, first in each of the three layouts.
template <class P>
using HeaderRows = wire::Rows<wire::F<"version", &P::version>, wire::F<"index", &P::index>,
                              wire::F<"clock", &P::clock>, wire::F<"type", &P::type>>;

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

}  // namespace kestrune::hspo
