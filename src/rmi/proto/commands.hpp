// Command packets: request and response records, the two families' member
// lists and the per-command error code rule.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "rmi/proto/values.hpp"

namespace kestrune::rmi {

struct FrcAbort {};
struct FrcReadDIN {
  std::uint16_t port_number = 0;
};
struct FrcAbortResponse {
  std::uint32_t error_id = 0;
};
struct FrcReadDINResponse {
  std::uint32_t error_id = 0;
  std::uint16_t port_number = 0;
  OnOff port_value = OnOff::ON;
};

// Declaration order of each family (the two orders differ; match by name, never by position).
using Command = std::variant<FrcAbort, FrcReadDIN>;
using CommandResponse = std::variant<FrcAbortResponse, FrcReadDINResponse>;
#define KESTRUNE_COMMAND_VARIANTS "FrcAbort", "FrcReadDIN"
#define KESTRUNE_COMMAND_RESPONSE_VARIANTS "FrcAbort", "FrcReadDIN"
inline constexpr auto kCommandNames = std::to_array<const char*>({"FRC_Abort", "FRC_ReadDIN"});
inline constexpr auto kCommandResponseNames = std::to_array<const char*>({"FRC_Abort", "FRC_ReadDIN"});

// The controller error code of a command response.
std::uint32_t command_error_id(const CommandResponse& r) noexcept;

KESTRUNE_CLASS(FrcAbortClass, FrcAbort)
KESTRUNE_CLASS(FrcReadDINClass, FrcReadDIN)
KESTRUNE_CLASS(FrcAbortResponseClass, FrcAbortResponse)
KESTRUNE_CLASS(FrcReadDINResponseClass, FrcReadDINResponse)

// Registers the command and command response classes into `rmi`, in order.
int add_command_classes(PyObject* m);

}  // namespace kestrune::rmi

namespace kestrune::py {
KESTRUNE_CLASS_OF(rmi::FrcAbort, rmi::FrcAbortClass)
KESTRUNE_CLASS_OF(rmi::FrcReadDIN, rmi::FrcReadDINClass)
KESTRUNE_CLASS_OF(rmi::FrcAbortResponse, rmi::FrcAbortResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcReadDINResponse, rmi::FrcReadDINResponseClass)
}  // namespace kestrune::py
