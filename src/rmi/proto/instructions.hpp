// Instruction packets: request and response records and the family member lists.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "rmi/proto/values.hpp"

namespace kestrune::rmi {

struct FrcWaitTime {
  std::uint32_t sequence_id = 0;
  float time = 0;
};

// All instruction responses carry the same two numbers; the tag keeps the types apart.
template <class Tag>
struct InstructionReply {
  std::uint32_t error_id = 0;
  std::uint32_t sequence_id = 0;
};
using FrcWaitTimeResponse = InstructionReply<FrcWaitTime>;

using Instruction = std::variant<FrcWaitTime>;
using InstructionResponse = std::variant<FrcWaitTimeResponse>;
#define KESTRUNE_INSTRUCTION_VARIANTS "FrcWaitTime"
inline constexpr auto kInstructionNames = std::to_array<const char*>({"FRC_WaitTime"});

KESTRUNE_CLASS(FrcWaitTimeClass, FrcWaitTime)
KESTRUNE_CLASS(FrcWaitTimeResponseClass, FrcWaitTimeResponse)

int add_instruction_classes(PyObject* m);

}  // namespace kestrune::rmi

namespace kestrune::py {
KESTRUNE_CLASS_OF(rmi::FrcWaitTime, rmi::FrcWaitTimeClass)
KESTRUNE_CLASS_OF(rmi::FrcWaitTimeResponse, rmi::FrcWaitTimeResponseClass)
}  // namespace kestrune::py
