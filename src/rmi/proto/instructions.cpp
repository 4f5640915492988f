/*
 * Reads the two numbers common to all instruction replies and passes both instruction families to
 * the shared JSON codec under one name table.
 */
#include "rmi/proto/instructions.hpp"

#include "rmi/codec.hpp"

namespace kestrune::rmi {

// The generic lambda compiles only while each alternative has an error_id member convertible to
// one return type.
std::uint32_t instruction_error_id(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.error_id; }, r);
}
std::uint32_t instruction_sequence_id(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.sequence_id; }, r);
}

// ---------------------------------------------------------------- JSON forms

void write_json(JsonOut& w, const Instruction& v) {
  write_family<true>(w, "Instruction", kInstructionNames.data(), v);
}
// Replies reuse the request names, so both variants must keep the same order.
void write_json(JsonOut& w, const InstructionResponse& v) {
  write_family<false>(w, "Instruction", kInstructionNames.data(), v);
}
bool read_json(json::Value v, InstructionResponse& out) {
  return read_family(v, "Instruction", kInstructionNames.data(), out);
}

}  // namespace kestrune::rmi
