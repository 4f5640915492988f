// Received RMI bytes: cut into lines the way the runner does, each line read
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
