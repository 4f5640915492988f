// The handshake reply from the controller's connection port.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rmi/wire.hpp"

using namespace kestrune;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  rmi::FrcConnectResponse reply;
  if (auto err = rmi::read_connect_response(text, reply)) (void)err->display();
  // And as the first line of a framed read.
  rmi::Variadic v = rmi::split_single_line(text);
  if (!v.lines.empty()) (void)rmi::read_connect_response(v.lines.front(), reply);
  return 0;
}
