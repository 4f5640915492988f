/*
 * Turns raw HSPO datagrams into typed records and back, leaving the field work to the layouts of
 * the header. decode_packet picks a record by the type that peek_kind reads, then hands the whole
 * datagram to that kind's decoder. The encoders share one template whose buffer takes its size
 * from the layout. No state is kept between calls, and an unusable datagram yields an empty
 * optional or false.
 */
#include "hspo/wire.hpp"

#include "base/bytes.hpp"

namespace kestrune::hspo {

namespace {

constexpr auto kBig = ByteOrder::Big;
constexpr std::size_t kTypeOffset = 12;

template <class P>
std::array<std::uint8_t, wire::size_v<P>> encode_record(const P& p) noexcept {
  std::array<std::uint8_t, wire::size_v<P>> out{};
  (void)wire::encode<kBig>(p, std::span<std::uint8_t>(out));
  return out;
}

}  // namespace

std::optional<PacketKind> peek_kind(std::span<const std::uint8_t> datagram) noexcept {
  // The type occupies bytes 12 and 13, so anything below 14 bytes would be read past its end.
  if (datagram.size() < kHeaderLen) return std::nullopt;
  switch (load_bytes<kBig, std::uint16_t>(datagram.data() + kTypeOffset)) {
    case kTcpType:
      return PacketKind::Tcp;
    case kJointType:
      return PacketKind::Joint;
    case kVarType:
      return PacketKind::Var;
    default:
      return std::nullopt;
  }
}

bool decode_tcp(std::span<const std::uint8_t> datagram, TcpPacket& out) noexcept {
  return wire::decode<kBig>(datagram, out);
}

bool decode_joint(std::span<const std::uint8_t> datagram, JointPacket& out) noexcept {
  return wire::decode<kBig>(datagram, out);
}

bool decode_var(std::span<const std::uint8_t> datagram, VarPacket& out) noexcept {
  return wire::decode<kBig>(datagram, out);
}

std::optional<Packet> decode_packet(std::span<const std::uint8_t> datagram) noexcept {
  const auto kind = peek_kind(datagram);
  if (!kind) return std::nullopt;
  switch (*kind) {
    case PacketKind::Tcp:
      // A known type is not enough: 20 bytes announcing Tcp pass peek_kind but fall short of the
      // 48 needed, and end at the empty result below.
      if (TcpPacket p; decode_tcp(datagram, p)) return Packet(p);
      break;
    case PacketKind::Joint:
      if (JointPacket p; decode_joint(datagram, p)) return Packet(p);
      break;
    case PacketKind::Var:
      if (VarPacket p; decode_var(datagram, p)) return Packet(p);
      break;
  }
  return std::nullopt;
}

// The lengths written here must equal the layouts' sizes, or the returned array type no longer
// matches and the build fails.
std::array<std::uint8_t, 48> encode(const TcpPacket& p) noexcept { return encode_record(p); }
std::array<std::uint8_t, 60> encode(const JointPacket& p) noexcept { return encode_record(p); }
std::array<std::uint8_t, 54> encode(const VarPacket& p) noexcept { return encode_record(p); }

std::string packet_text(const TcpPacket& p) { return wire::plain_text(p); }
std::string packet_text(const JointPacket& p) { return wire::plain_text(p); }
std::string packet_text(const VarPacket& p) { return wire::plain_text(p); }

}  // namespace kestrune::hspo
