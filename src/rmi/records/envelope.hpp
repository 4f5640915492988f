// RMI packet envelopes and the per-packet name and error code.
#pragma once

#include <cstdint>
#include <variant>

#include "rmi/records/commands.hpp"
#include "rmi/records/communication.hpp"
#include "rmi/records/instructions.hpp"

namespace kestrune::rmi {

// The payload of the never-built Never envelopes.
struct NeverPacket {};

using SendPacket = std::variant<Communication, Command, Instruction, NeverPacket>;
using ResponsePacket = std::variant<CommunicationResponse, CommandResponse, InstructionResponse, NeverPacket>;

inline constexpr const char* kNeverMessage =
    "internal error: entered unreachable code: NeverPacket should never be instantiated";

// "FRC_..." of the held response; nullptr for a Never envelope.
const char* response_packet_name(const ResponsePacket& p) noexcept;
// The controller error code of the held response (0 for notices and FRC_ReadError).
std::uint32_t response_error_id(const ResponsePacket& p) noexcept;
const char* send_packet_name(const SendPacket& p) noexcept;

}  // namespace kestrune::rmi
