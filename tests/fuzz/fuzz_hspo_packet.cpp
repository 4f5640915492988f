// HSPO datagrams and arrival bookkeeping.  The input is decoded as one
// datagram and printed back; the same bytes then drive a stream's timeline
// as a sequence of (index, clock, wall clock) arrivals mixed with queries,
// checked against the published view readers see.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <variant>

#include "base/bytes.hpp"
#include "hspo/timeline.hpp"
#include "hspo/wire.hpp"

using namespace kestrune;
using namespace kestrune::hspo;

namespace {

// Takes values from the front of the input, zero once it runs out.
struct Source {
  std::span<const std::uint8_t> in;
  bool empty() const { return in.empty(); }
  template <class T>
  T take() {
    std::array<std::uint8_t, sizeof(T)> b{};
    const std::size_t n = in.size() < b.size() ? in.size() : b.size();
    if (n) std::memcpy(b.data(), in.data(), n);
    in = in.subspan(n);
    return load_bytes<ByteOrder::Big, T>(b.data());
  }
};

void check_datagram(std::span<const std::uint8_t> in) {
  const auto p = decode_packet(in);
  const auto kind = peek_kind(in);
  if (p && (!kind || *kind != kind_of(*p))) __builtin_trap();
  if (!p) return;
  std::visit(
      [&](const auto& rec) {
        (void)packet_text(rec);
        // Re-encoding gives back the bytes it came from.
        const auto bytes = encode(rec);
        if (in.size() < bytes.size() || std::memcmp(bytes.data(), in.data(), bytes.size()) != 0) __builtin_trap();
      },
      *p);
  if (const auto* j = std::get_if<JointPacket>(&*p)) {
    for (auto f : {joints::JointFormat::AbsRad, joints::JointFormat::FanucRad, joints::JointFormat::AbsDeg,
                   joints::JointFormat::FanucDeg})
      (void)joints_in(*j, f, joints::kSixLinearTrack);
  }
}

void check_timeline(Source s) {
  Timeline t;
  StreamState shared;
  std::uint64_t now = s.take<std::uint64_t>();
  while (!s.empty()) {
    const auto op = s.take<std::uint8_t>();
    const auto index = s.take<std::uint32_t>();
    const auto clock = s.take<std::uint32_t>();
    if (op & 1) {
      // Mostly forward wall-clock steps, sometimes a jump anywhere.
      now = (op & 2) ? s.take<std::uint64_t>() : now + s.take<std::uint16_t>();
      const bool a = t.record_arrival(index, clock, now);
      if (a != shared.record_arrival(index, clock, now)) __builtin_trap();
      if (t.strikes() >= kRestartStrikes || t.history().size() > kHistory) __builtin_trap();
      if (a) {
        // The packet just accepted maps to its own arrival when it lies in
        // the newest segment and the offset could hold the exact difference.
        const Segment newest = t.history().back();
        const bool in_newest = static_cast<std::int32_t>(index - newest.index) >= 0 && newest.clock <= clock;
        const std::uint64_t unwrapped = static_cast<std::uint64_t>(clock) + t.base();
        const __int128 diff = static_cast<__int128>(now) - static_cast<__int128>(unwrapped);
        const bool exact = diff >= INT64_MIN && diff <= INT64_MAX;
        if (in_newest && exact && t.received_at_us(index, clock) != now) __builtin_trap();
        if (t.last()->index != index || t.strikes() != 0) __builtin_trap();
      }
    } else {
      const auto mine = t.received_at_us(index, clock);
      const auto theirs = shared.received_at(index, clock);
      const auto expect = mine ? stamp_from_unix_us(*mine) : std::nullopt;
      if (expect != theirs) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::span<const std::uint8_t> in(data, size);
  check_datagram(in);
  check_timeline(Source{in});
  return 0;
}
