/*
 * Pulls the error number out of connection replies and hands both connection-control families to
 * the shared JSON codec, each with the name table that matches its variant's order.
 */
#include "rmi/proto/communication.hpp"

#include "rmi/codec.hpp"

namespace kestrune::rmi {

// Cases are variant positions, so reordering CommunicationResponse means renumbering them here.
std::uint32_t communication_error_id(const CommunicationResponse& r) noexcept {
  switch (r.index()) {
    case 0: return std::get<0>(r).error_id;
    case 1: return std::get<1>(r).error_id;
    default: return 0;  // terminate and system-fault notices carry none
  }
}

// ---------------------------------------------------------------- JSON forms

void write_json(JsonOut& w, const Communication& v) {
  write_family<true>(w, "Communication", kCommunicationNames.data(), v);
}
void write_json(JsonOut& w, const CommunicationResponse& v) {
  write_family<false>(w, "Communication", kCommunicationResponseNames.data(), v);
}
bool read_json(json::Value v, CommunicationResponse& out) {
  return read_family(v, "Communication", kCommunicationResponseNames.data(), out);
}

}  // namespace kestrune::rmi
