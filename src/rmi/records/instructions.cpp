/*
 * Reads the error code or sequence number through a generic visitor, relying on every instruction
 * reply having both members.
 */
#include "rmi/records/instructions.hpp"

namespace kestrune::rmi {

std::uint32_t instruction_error_id(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.error_id; }, r);
}
std::uint32_t instruction_sequence_id(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.sequence_id; }, r);
}

}  // namespace kestrune::rmi
