// Received RMI bytes: cut into lines the way the runner does (whole and in two reads), each line read
// as a response with one reused document, and a read packet printed back.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "rmi/codec.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rmi::Variadic single = rmi::split_single_line(text);
  (void)single.debug();

  std::vector<std::string_view> lines;
  rmi::cut_response_lines(text, lines);
  // The runner's stream form, resuming where a first read of half the bytes stopped.
  std::vector<std::string_view> stream;
  const std::size_t half = size / 2;
  const std::size_t used = rmi::cut_complete_lines(text.substr(0, half), 0, stream);
  const std::size_t tail = half - used;  // kept unfinished, rescanned from its last byte
  const std::size_t rest = rmi::cut_complete_lines(text.substr(used), tail > 0 ? tail - 1 : 0, stream);
  if (used > size || used + rest > size) __builtin_trap();
  for (std::string_view line : stream) (void)rmi::is_blank_line(line);
  json::Document doc;
  for (std::string_view line : lines) {
    rmi::ResponsePacket packet;
    if (auto err = rmi::parse_response_line(line, doc, packet)) {
      (void)err->display();
      continue;
    }
    (void)rmi::pretty_text(packet);
  }
  return 0;
}
