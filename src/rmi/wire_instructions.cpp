/*
 * Binds the Instruction family to the generic JSON walk.
 */
#include "rmi/wire.hpp"

namespace kestrune::rmi {

// `true` marks a request, so a "SequenceID" of 0 goes out as null.
void write_json(JsonOut& w, const Instruction& v) {
  write_family<true>(w, "Instruction", kInstructionNames.data(), v);
}
// Requests and responses share one name table, so both variants must keep the same order.
void write_json(JsonOut& w, const InstructionResponse& v) {
  write_family<false>(w, "Instruction", kInstructionNames.data(), v);
}
bool read_json(json::Value v, InstructionResponse& out) {
  return read_family(v, "Instruction", kInstructionNames.data(), out);
}

}  // namespace kestrune::rmi
