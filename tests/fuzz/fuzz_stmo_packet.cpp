// Received Stream Motion datagrams: decoded and printed back.  The same
// bytes also fill a motion command that is encoded for every header version
// class and checked against the fields it came from.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "base/bytes.hpp"
#include "base/float_util.hpp"
#include "runtime/log.hpp"
#include "stmo/wire.hpp"

using namespace kestrune;
using namespace kestrune::stmo;

namespace {

// Shared by the input reader and the packet checks, so both read numbers most significant byte
// first.
constexpr auto kBig = ByteOrder::Big;

// Takes values from the front of the input, zero once it runs out.
struct Source {
  // Shrinks from the front with each take; the bytes are borrowed, not copied.
  std::span<const std::uint8_t> in;
  template <class T>
  T take() {
    // The zero fill covers a short tail: with one byte 0x12 left, a 16-bit take yields 0x1200, and
    // later takes yield 0.
    std::array<std::uint8_t, sizeof(T)> b{};
    const std::size_t n = in.size() < b.size() ? in.size() : b.size();
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n) std::memcpy(b.data(), in.data(), n);
    in = in.subspan(n);
    return load_bytes<kBig, T>(b.data());
  }
};

MotionCommand command_from(std::span<const std::uint8_t> in) {
  Source s{in};
  MotionCommand c;
  c.seq = s.take<std::uint32_t>();
  const auto flags = s.take<std::uint8_t>();
  // Bit 0 and bit 1 are used separately, so a flags byte of 3 sets both and the higher bits are
  // ignored.
  c.last_command = flags & 1;
  c.joint_format = flags & 2;
  c.read_io_type = s.take<std::uint8_t>();
  c.read_io_index = s.take<std::uint16_t>();
  c.read_io_mask = s.take<std::uint16_t>();
  c.write_io_type = s.take<std::uint8_t>();
  c.write_io_index = s.take<std::uint16_t>();
  c.write_io_mask = s.take<std::uint16_t>();
  c.write_io_value = s.take<std::uint16_t>();
  for (auto& w : c.reserved) w = s.take<std::uint16_t>();
  for (auto& p : c.position) p = s.take<double>();
  return c;
}

void check_motion(const MotionCommand& c, std::uint32_t version) {
  std::array<std::uint8_t, 1024> buf{};
  StmoError err;
  const std::size_t n = encode_stmo_packet(send::Motion{c}, version, buf, err);
  // Doubles need both version 2 or later and joint_format; the compare is unsigned, so 0xFFFFFFFF
  // counts as a high version.
  const bool dbl = version >= 2 && c.joint_format;
  // Both layouts share 26 leading bytes. Doubles add the reserved words and 8 bytes per position,
  // singles a 2-byte filler and 4 per position.
  if (n != (dbl ? 104u : 64u)) __builtin_trap();
  ByteReader<kBig> r(std::span<const std::uint8_t>(buf.data(), n));
  if (r.get<std::uint32_t>() != (dbl ? 5u : 1u) || r.get<std::uint32_t>() != version) __builtin_trap();
  // Each get advances the reader, so these tests must stay in packet order. The joint_format byte
  // is expected even when an old version forces singles.
  if (r.get<std::uint32_t>() != c.seq || r.get<std::uint8_t>() != (c.last_command ? 1 : 0) ||
      r.get<std::uint8_t>() != c.read_io_type || r.get<std::uint16_t>() != c.read_io_index ||
      r.get<std::uint16_t>() != c.read_io_mask || r.get<std::uint8_t>() != (c.joint_format ? 1 : 0) ||
      r.get<std::uint8_t>() != c.write_io_type || r.get<std::uint16_t>() != c.write_io_index ||
      r.get<std::uint16_t>() != c.write_io_mask || r.get<std::uint16_t>() != c.write_io_value)
    __builtin_trap();
  if (dbl) {
    for (std::uint16_t w : c.reserved)
      if (r.get<std::uint16_t>() != w) __builtin_trap();
    // Comparing bits rather than values lets a NaN match itself and tells -0.0 from 0.0.
    for (double p : c.position)
      if (r.get<std::uint64_t>() != std::bit_cast<std::uint64_t>(p)) __builtin_trap();
  } else {
    // The single layout carries this fixed word where the reserved words would start.
    if (r.get<std::uint16_t>() != 0xFFFF) __builtin_trap();
    for (double p : c.position)
      if (r.get<std::uint32_t>() != std::bit_cast<std::uint32_t>(narrow_f32(p))) __builtin_trap();
  }
  if (!r.ok() || r.remaining() != 0) __builtin_trap();
  // One byte short never writes a partial packet's length.
  StmoError short_err;
  // Offers 103 or 63 bytes, the largest buffer that must still be refused.
  if (encode_stmo_packet(send::Motion{c}, version, std::span(buf.data(), n - 1), short_err) != 0 ||
      short_err.kind != StmoErrorKind::Encoding)
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The decoder's warnings would flood the run; their fields are covered by the unit tests.
  log::setup_from("off", "1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 2048) return 0;
  const std::span<const std::uint8_t> in(data, size);
  if (auto packet = decode_stmo_packet(in)) {
    (void)debug_text(*packet);
    if (const auto* cp = std::get_if<CommandPositionResponse>(&*packet)) (void)debug_text(*cp);
  }
  // Runs whether or not the bytes decoded, so inputs the decoder refuses still exercise the
  // encoder.
  const MotionCommand c = command_from(in);
  for (std::uint32_t version : {0u, 1u, 2u, 0xFFFFFFFFu}) check_motion(c, version);
  return 0;
}
