/*
 * Turns outgoing Stream Motion packets into big-endian datagrams and received datagrams back into
 * typed records. For sending, the packet's variant alternative picks a type number, a header
 * version and a body, and one shared writer puts header and body into the caller's buffer. For
 * receiving, the header's type picks the record that the remaining bytes are loaded into. Field
 * order comes from the layouts, so neither direction computes offsets by hand. No connection state
 * is kept here: the caller passes the protocol version with each packet and learns of failure from
 * a length of 0 or an empty optional.
 */
#include "stmo/wire.hpp"

#include <iterator>
#include <string>
#include <type_traits>
#include <variant>

#include "base/bytes.hpp"
#include "base/float_util.hpp"
#include "runtime/log.hpp"

namespace kestrune::stmo {

namespace {

constexpr auto kBig = ByteOrder::Big;

// Header versions of the packets that do not take the connection's.
constexpr std::uint32_t kFixedVersion = 3;
// From this protocol version on a joint command may go in double precision.
constexpr std::uint32_t kDoubleFromVersion = 2;

// These numbers go on the wire as the header's type, so they must not be renumbered. The two
// directions are numbered separately: 0 is a start packet when sent and a robot status when
// received.
enum SentType : std::uint32_t {
  kStart = 0,
  kMotionF32 = 1,
  kStop = 2,
  kThresholdRequest = 3,
  kCommandPositionRequest = 4,
  kMotionF64 = 5,
  kVersionRequest = 6,
};

// Types 3, 4 and 6 carry the same number as the request they belong to.
enum ReceivedType : std::uint32_t {
  kRobotStatus = 0,
  kThresholdResponse = 3,
  kCommandPositionResponse = 4,
  kVersionResponse = 6,
};

struct Header {
  std::uint32_t type = 0;
  std::uint32_t version = 0;
};
using HeaderLayout = wire::Layout<"Header", wire::F<"type", &Header::type>, wire::F<"version", &Header::version>>;
[[maybe_unused]] constexpr HeaderLayout wire_layout(const Header&) { return {}; }

// The two motion bodies share their fields but for the word(s) before the
// positions and the positions' precision: the single-precision body narrows
// the positions and puts a constant filler where the double one carries the
// reserved words.
template <class Tail, class Position>
struct MotionBody {
  std::uint32_t seq = 0;
  std::uint8_t last_command = 0;
  std::uint8_t read_io_type = 0;
  std::uint16_t read_io_index = 0;
  std::uint16_t read_io_mask = 0;
  std::uint8_t joint_format = 0;
  std::uint8_t write_io_type = 0;
  std::uint16_t write_io_index = 0;
  std::uint16_t write_io_mask = 0;
  std::uint16_t write_io_value = 0;
  // Two bytes in the single-precision body and six in the double one, which puts the positions at
  // body offset 20 or 24.
  Tail tail{};
  std::array<Position, 9> position{};
};
using MotionF32Body = MotionBody<std::uint16_t, float>;
using MotionF64Body = MotionBody<std::array<std::uint16_t, 3>, double>;

// One field list serves both bodies, so a change of order here changes both packets; only the name
// and type of the tail and the type of the positions differ.
template <class B, wire::Lit Name, wire::Lit Tail>
using MotionLayout =
    wire::Layout<Name, wire::F<"seq", &B::seq>, wire::F<"last_command", &B::last_command>,
                 wire::F<"read_io_type", &B::read_io_type>, wire::F<"read_io_index", &B::read_io_index>,
                 wire::F<"read_io_mask", &B::read_io_mask>, wire::F<"joint_format", &B::joint_format>,
                 wire::F<"write_io_type", &B::write_io_type>, wire::F<"write_io_index", &B::write_io_index>,
                 wire::F<"write_io_mask", &B::write_io_mask>, wire::F<"write_io_value", &B::write_io_value>,
                 wire::F<Tail, &B::tail>, wire::F<"position", &B::position>>;
using MotionF32Layout = MotionLayout<MotionF32Body, "MotionCommandF32", "filler">;
[[maybe_unused]] constexpr MotionF32Layout wire_layout(const MotionF32Body&) { return {}; }
using MotionF64Layout = MotionLayout<MotionF64Body, "MotionCommandF64", "reserved">;
[[maybe_unused]] constexpr MotionF64Layout wire_layout(const MotionF64Body&) { return {}; }

// The filler of the single-precision body.
constexpr std::uint16_t kMotionFiller = 0xFFFF;

// Sent and received lengths as the controller expects them.
static_assert(wire::size_v<Header> == kHeaderLen);
// 18 bytes of common fields, 2 of filler and 9 * 4 of positions; with the header the datagram is
// 64 bytes.
static_assert(wire::size_v<MotionF32Body> == 56);
// 18 + 6 + 9 * 8 bytes; with the header 104, the longest packet sent.
static_assert(wire::size_v<MotionF64Body> == 96);
static_assert(wire::size_v<RobotStatus> == 124);
static_assert(wire::size_v<ThresholdTableResponse> == 176);
static_assert(wire::size_v<CommandPositionResponse> == 76);
static_assert(wire::size_v<send::ThresholdTableRequest> == 8);

}  // namespace

namespace {

// Leaves joint_format, tail and position to the caller, because these depend on the precision.
template <class Body>
void fill_common(Body& b, const MotionCommand& c) noexcept {
  b.seq = c.seq;
  b.last_command = c.last_command ? 1 : 0;
  b.read_io_type = c.read_io_type;
  b.read_io_index = c.read_io_index;
  b.read_io_mask = c.read_io_mask;
  b.write_io_type = c.write_io_type;
  b.write_io_index = c.write_io_index;
  b.write_io_mask = c.write_io_mask;
  b.write_io_value = c.write_io_value;
}

// Takes joint_format from the command, since both poses and the joints of older protocol versions
// travel in this body.
MotionF32Body single_body(const MotionCommand& c) noexcept {
  MotionF32Body b;
  fill_common(b, c);
  b.joint_format = c.joint_format ? 1 : 0;
  b.tail = kMotionFiller;
  for (std::size_t i = 0; i < b.position.size(); ++i) b.position[i] = narrow_f32(c.position[i]);
  return b;
}

// Expects a joint command: the flag is written as 1 whatever the command says, so a pose passed
// here would go out marked as joints.
MotionF64Body double_body(const MotionCommand& c) noexcept {
  MotionF64Body b;
  fill_common(b, c);
  b.joint_format = 1;  // only joint commands travel in double precision
  b.tail = c.reserved;
  b.position = c.position;
  return b;
}

// Marks a packet that is only a header. It has no layout, so put_packet must branch at compile
// time before asking for its size or writing it.
struct NoBody {};

// Header then body through one bounded writer; 0 and an Encoding error
// when the buffer is too small.
template <class Body>
std::size_t put_packet(std::span<std::uint8_t> out, std::uint32_t type, std::uint32_t version, const Body& body,
                       StmoError& err) {
  constexpr std::size_t body_len = [] {
    if constexpr (std::is_same_v<Body, NoBody>) {
      return std::size_t{0};
    } else {
      return wire::size_v<Body>;
    }
  }();
  ByteWriter<kBig> w(out);
  wire::write(w, Header{type, version});
  if constexpr (!std::is_same_v<Body, NoBody>) wire::write(w, body);
  // One check after both writes covers header and body. On success `err` is left untouched, so
  // callers must judge by the returned length and not by `err`.
  if (!w.ok()) {
    err = StmoError::with_text(StmoErrorKind::Encoding,
                                       "buffer too small: the packet of type " + std::to_string(type) + " needs " +
                                           std::to_string(kHeaderLen + body_len) + " bytes, the buffer holds " +
                                           std::to_string(out.size()));
    return 0;
  }
  // The logged length is that of the body alone; the returned one includes the header, for example
  // 56 against 64.
  KLOG(log::Level::Trace, kProtoTarget, "Encoded packet", log::unum("packet_type", type),
       log::unum("len", body_len));
  return kHeaderLen + body_len;
}

// A record after the header, surplus bytes tolerated with a warning.
template <class Record>
std::optional<StmoResponsePacket> read_record(ByteReader<kBig>& r, std::size_t data_len, std::string_view surplus) {
  Record rec;
  // The reader already stands behind the header. A record cut short is dropped here without a log
  // line.
  if (!wire::read(r, rec)) return std::nullopt;
  // A status datagram of 134 bytes has 126 after the header; 124 are decoded, 2 remain, and the
  // record is still returned after the warning.
  if (r.remaining() > 0) {
    KLOG(log::Level::Warn, kProtoTarget, surplus, log::unum("decoded_len", wire::size_v<Record>),
         log::unum("data_len", data_len));
  }
  return StmoResponsePacket{rec};
}

}  // namespace

// At version 1 joints go out single, at version 2 double, while a pose stays single at both.
bool motion_in_single_precision(const MotionCommand& command, std::uint32_t version) noexcept {
  return version < kDoubleFromVersion || !command.joint_format;
}

std::size_t encode_stmo_packet(const StmoPacket& packet, std::uint32_t version, std::span<std::uint8_t> out,
                               StmoError& err) {
  return std::visit(
      [&](const auto& p) -> std::size_t {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, send::Motion>) {
          if (!motion_in_single_precision(p.command, version))
            return put_packet(out, kMotionF64, version, double_body(p.command), err);
          return put_packet(out, kMotionF32, version, single_body(p.command), err);
        } else if constexpr (std::is_same_v<P, send::Stop>) {
          return put_packet(out, kStop, version, NoBody{}, err);
        } else if constexpr (std::is_same_v<P, send::Start>) {
          // The caller's `version` is ignored here and for the version request below.
          return put_packet(out, kStart, kFixedVersion, NoBody{}, err);
        } else if constexpr (std::is_same_v<P, send::CommandPositionRequest>) {
          return put_packet(out, kCommandPositionRequest, version, NoBody{}, err);
        } else if constexpr (std::is_same_v<P, send::ThresholdTableRequest>) {
          return put_packet(out, kThresholdRequest, version, p, err);
        } else {
          // A new alternative in StmoPacket without its own branch stops the build here instead of
          // going out as a version request.
          static_assert(std::is_same_v<P, send::VersionNumberRequest>);
          return put_packet(out, kVersionRequest, kFixedVersion, NoBody{}, err);
        }
      },
      packet);
}

std::optional<StmoResponsePacket> decode_stmo_packet(std::span<const std::uint8_t> datagram) {
  const std::size_t n = datagram.size();
  ByteReader<kBig> r(datagram);
  Header h;
  if (!wire::read(r, h)) {
    KLOG(log::Level::Warn, kProtoTarget, "Received packet too short", log::unum("len", n));
    return std::nullopt;
  }
  // Cannot wrap below zero, because reading the header has proved that at least 8 bytes are there.
  const std::size_t data_len = n - kHeaderLen;
  switch (h.type) {
    case kVersionResponse:
      // Anything after the header is ignored without a word.
      return StmoResponsePacket{VersionNumberResponse{h.version}};
    case kCommandPositionResponse:
      return read_record<CommandPositionResponse>(
          r, data_len, "CommandPositionResponsePacket decoded length does not match data length");
    case kThresholdResponse:
      return read_record<ThresholdTableResponse>(
          r, data_len, "ThresholdTableResponsePacket decoded length does not match data length");
    case kRobotStatus:
      return read_record<RobotStatus>(r, data_len, "RobotStatusPacket decoded length does not match data length");
    default:
      // An unknown type is dropped without a log line, unlike a datagram too short for its header.
      return std::nullopt;
  }
}

std::string debug_text(const StmoResponsePacket& packet) {
  // Indexed by the variant's index, so the names must follow the order of its alternatives; the
  // assertion below checks only how many there are.
  static constexpr std::string_view kVariant[] = {"RobotStatus", "CommandPositionResponse", "ThresholdTableResponse",
                                                  "VersionNumberResponse"};
  static_assert(std::size(kVariant) == std::variant_size_v<StmoResponsePacket>);
  std::string out(kVariant[packet.index()]);
  out += '(';
  std::visit([&](const auto& rec) { wire::Codec<std::decay_t<decltype(rec)>>::text(out, rec); }, packet);
  out += ')';
  return out;
}

std::string debug_text(const CommandPositionResponse& packet) { return wire::debug_text(packet); }

}  // namespace kestrune::stmo
