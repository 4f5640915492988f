// Received RMI bytes: cut into lines by the runner's line framer, in
// receives cut where the first byte says and under a limit it picks, each
// line read as a response with one reused document, and a read packet
// printed back.  However the stream is cut, the framer hands out the same
// lines and says "too long" for the same ones, in the same order.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "rmi/wire.hpp"

using namespace kestrune;

namespace {

// A line within the limit, or "" for one refused as too long.
using Events = std::vector<std::string>;

constexpr std::size_t kChunk = 64;

// Feeds `in` through a framer in receives of at most what `cut` yields, as
// the runner does, and collects what it hands out.
template <class Cut>
Events events_of(std::string_view in, std::size_t max_line, Cut&& cut) {
  rmi::LineFramer framer(2 * kChunk, max_line);
  Events out;
  std::size_t at = 0;
  while (at < in.size()) {
    const auto room = framer.room(kChunk);
    if (room.empty()) __builtin_trap();
    std::size_t n = cut();
    if (n == 0 || n > room.size()) n = room.size();
    if (n > in.size() - at) n = in.size() - at;
    std::memcpy(room.data(), in.data() + at, n);
    framer.commit(n);
    at += n;
    std::size_t lines = 0;
    for (auto l = framer.next(); !l.empty(); l = framer.next()) {
      if (l.overflow) {
        if (!l.text.empty()) __builtin_trap();
        out.emplace_back();
        continue;
      }
      ++lines;
      if (l.text.empty() || l.text.find("\r\n") != std::string_view::npos) __builtin_trap();
      if (l.text.size() > max_line) {
        out.emplace_back();
      } else {
        out.emplace_back(l.text);
      }
    }
    if (lines != framer.ready()) __builtin_trap();
    if (framer.buffered() > max_line + 1) __builtin_trap();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t seed = size > 0 ? data[0] : 0;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rmi::Variadic single = rmi::split_single_line(text);
  (void)single.debug();

  // The runner's limit, and a small one that the fuzzer's inputs outgrow.
  for (const std::size_t max_line : {rmi::LineFramer::kMaxLine, std::size_t{1} + seed % 48}) {
    const Events whole = events_of(text, max_line, [] { return std::size_t{0}; });
    std::uint32_t state = seed * 2654435761u + 1;
    const Events cut = events_of(text, max_line, [&] {
      state = state * 1103515245u + 12345u;
      return std::size_t{1} + (state >> 16) % (seed % 2 ? 5u : 97u);
    });
    if (whole != cut) __builtin_trap();
  }

  std::vector<std::string_view> lines;
  rmi::cut_response_lines(text, lines);
  json::Document doc;
  for (std::string_view line : lines) {
    (void)rmi::is_blank_line(line);
    rmi::ResponsePacket packet;
    if (auto err = rmi::parse_response_line(line, doc, packet)) {
      (void)err->display();
      continue;
    }
    (void)rmi::pretty_text(packet);
  }
  return 0;
}
