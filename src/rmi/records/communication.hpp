// Connection-control packets, their two families and their field tables.
#pragma once

#include <array>
#include <cstdint>
#include <variant>

#include "rmi/records/values.hpp"

namespace kestrune::rmi {

struct FrcConnect {};
struct FrcDisconnect {};
struct FrcConnectResponse {
  // communication_error_id reaches this through index 0, and the disconnect code through index 1,
  // rather than by type, so these two replies must stay first in CommunicationResponse.
  std::uint32_t error_id = 0;
  std::uint16_t port_number = 0;
  std::uint16_t major_version = 0;
  std::uint16_t minor_version = 0;
};
struct FrcDisconnectResponse {
  std::uint32_t error_id = 0;
};
struct FrcTerminateResponse {};
struct FrcSystemFaultResponse {
  // Not an error code: communication_error_id returns 0 for this notice and leaves the number
  // unread.
  std::uint32_t sequence_id = 0;
};

using Communication = std::variant<FrcConnect, FrcDisconnect>;
using CommunicationResponse =
    std::variant<FrcConnectResponse, FrcDisconnectResponse, FrcTerminateResponse, FrcSystemFaultResponse>;

// Entry n names alternative n of Communication. The length is fixed at 2, so a longer list fails
// to compile, while a shorter one would leave a null pointer at its end.
inline constexpr std::array<const char*, 2> kCommunicationNames = {"FRC_Connect", "FRC_Disconnect"};
inline constexpr std::array<const char*, 4> kCommunicationResponseNames = {"FRC_Connect", "FRC_Disconnect",
                                                                            "FRC_Terminate", "FRC_SystemFault"};

// The controller error code of a connection-control response (0 for the two notices).
std::uint32_t communication_error_id(const CommunicationResponse& r) noexcept;

// The replies in these tables spell out Wire::Plain just to reach the access argument behind it;
// ReadOnly there differs from the command replies, which keep the ReadWrite default.
KESTRUNE_RMI_FIELDS(FrcConnect)
KESTRUNE_RMI_FIELDS(FrcDisconnect)
KESTRUNE_RMI_FIELDS(FrcConnectResponse, Field<"error_id", &V::error_id, "ErrorID", Wire::Plain, Access::ReadOnly>,
                    Field<"port_number", &V::port_number, "PortNumber", Wire::Plain, Access::ReadOnly>,
                    Field<"major_version", &V::major_version, "MajorVersion", Wire::Plain, Access::ReadOnly>,
                    Field<"minor_version", &V::minor_version, "MinorVersion", Wire::Plain, Access::ReadOnly>)
KESTRUNE_RMI_FIELDS(FrcDisconnectResponse, Field<"error_id", &V::error_id, "ErrorID", Wire::Plain, Access::ReadOnly>)
KESTRUNE_RMI_FIELDS(FrcTerminateResponse)
KESTRUNE_RMI_FIELDS(FrcSystemFaultResponse,
                    Field<"sequence_id", &V::sequence_id, "SequenceID", Wire::Plain, Access::ReadOnly>)

}  // namespace kestrune::rmi
