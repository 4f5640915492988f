/*
 * Binds the Communication family to the generic JSON walk.
 */
#include "rmi/wire.hpp"

namespace kestrune::rmi {

void write_json(JsonOut& w, const Communication& v) {
  write_family<true>(w, "Communication", kCommunicationNames.data(), v);
}
void write_json(JsonOut& w, const CommunicationResponse& v) {
  write_family<false>(w, "Communication", kCommunicationResponseNames.data(), v);
}
// False for a tag outside this family lets parse_response_line() try the next one.
bool read_json(json::Value v, CommunicationResponse& out) {
  return read_family(v, "Communication", kCommunicationResponseNames.data(), out);
}

}  // namespace kestrune::rmi
