/*
 * Binds the Command family to the generic JSON walk; requests and responses have separate name
 * tables, each indexed by its variant.
 */
#include "rmi/wire.hpp"

namespace kestrune::rmi {

void write_json(JsonOut& w, const Command& v) { write_family<true>(w, "Command", kCommandNames.data(), v); }
void write_json(JsonOut& w, const CommandResponse& v) {
  write_family<false>(w, "Command", kCommandResponseNames.data(), v);
}
bool read_json(json::Value v, CommandResponse& out) {
  return read_family(v, "Command", kCommandResponseNames.data(), out);
}

}  // namespace kestrune::rmi
