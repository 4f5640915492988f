// The HMI runner's framing and the message decoder on arbitrary byte
// streams: the first byte picks where the stream is cut into receives, the
// rest is what the controller sent.  Cut anywhere, the frames must come out
// the same as from one receive, and every decoded message must survive an
// encode and a second decode unchanged.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "hmi/wire.hpp"
#include "runtime/log.hpp"

using namespace kestrune;
using namespace kestrune::hmi;

namespace {

using Frames = std::vector<std::vector<std::uint8_t>>;

// Feeds `in` in receives of the lengths `cut` yields and collects the frames.
template <class Cut>
Frames frames_of(std::span<const std::uint8_t> in, Cut&& cut, std::size_t& left) {
  FrameBuffer fb(64);
  Frames out;
  std::size_t at = 0;
  while (at < in.size()) {
    std::size_t n = cut();
    if (n == 0 || n > in.size() - at) n = in.size() - at;
    auto room = fb.room(n);
    for (std::size_t i = 0; i < n; ++i) room[i] = in[at + i];
    fb.commit(n);
    at += n;
    for (auto f = fb.next(); !f.empty(); f = fb.next()) out.emplace_back(f.begin(), f.end());
  }
  left = fb.buffered();
  return out;
}

void check_frame(const std::vector<std::uint8_t>& f) {
  if (f.size() < kMessageLen) __builtin_trap();
  const Header h = decode_header(std::span<const std::uint8_t, kHeaderLen>(f.data(), kHeaderLen));
  if (f.size() != kMessageLen + h.text_len) __builtin_trap();
  Inbound in = read_frame(f);
  if (const auto* r = std::get_if<Rejected>(&in)) {
    if (r->seq != f[2]) __builtin_trap();
    return;
  }
  if (const auto* e = std::get_if<CodecError>(&in)) {
    if (e->text.empty()) __builtin_trap();
    return;
  }
  const Message& m = std::get<Message>(in);
  if (m.seq() != f[2]) __builtin_trap();
  if (m.extended() && m.payload.size() != h.text_len) __builtin_trap();
  if (!m.extended() && !m.payload.empty()) __builtin_trap();
  if (m.data().size() != (m.extended() ? m.payload.size() : kInlinePayload)) __builtin_trap();
  const std::string text = debug_text(m);
  const std::vector<std::uint8_t> again = encode_message(m);
  if (again.size() != encoded_len(m)) __builtin_trap();
  // What decoded once decodes again to the same message (the catch-all
  // codes are now their own members' codes).  An inline body's stray
  // payload is not encoded, so the frame gets filler for it.
  std::vector<std::uint8_t> frame = again;
  if (!m.extended()) frame.resize(kMessageLen + h.text_len);
  auto d = decode_message(frame);
  const Message* m2 = std::get_if<Message>(&d);
  if (!m2 || debug_text(*m2) != text || encode_message(*m2) != again) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  log::setup_from("off", "1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t seed = data[0];
  const std::span<const std::uint8_t> in(data + 1, size - 1);
  std::size_t whole_left = 0;
  const Frames whole = frames_of(in, [] { return std::size_t{0}; }, whole_left);
  std::uint32_t state = seed * 2654435761u + 1;
  std::size_t cut_left = 0;
  const Frames cut = frames_of(
      in,
      [&] {
        state = state * 1103515245u + 12345u;
        return std::size_t{1} + (state >> 16) % (seed % 2 ? 7u : 97u);
      },
      cut_left);
  if (whole != cut || whole_left != cut_left) __builtin_trap();
  std::size_t total = whole_left;
  for (const auto& f : whole) {
    total += f.size();
    check_frame(f);
  }
  if (total != in.size()) __builtin_trap();
  return 0;
}
