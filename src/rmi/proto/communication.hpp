// Connection-control packets and their two families.
#pragma once

#include <cstdint>
#include <variant>

#include "rmi/proto/values.hpp"

namespace kestrune::rmi {

struct FrcConnect {};
struct FrcDisconnect {};
// Default-constructed, it reads as error 0 with port and version 0, so a zero port also means that
// nothing has been filled in yet.
struct FrcConnectResponse {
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
  // Not an error number: communication_error_id returns 0 for this notice, so a caller has to test
  // the alternative itself to notice a fault.
  std::uint32_t sequence_id = 0;
};

using Communication = std::variant<FrcConnect, FrcDisconnect>;
using CommunicationResponse =
    std::variant<FrcConnectResponse, FrcDisconnectResponse, FrcTerminateResponse, FrcSystemFaultResponse>;

// Entry i names alternative i of Communication. The size is written by hand, so raising it without
// adding a name would leave a null pointer at the end.
inline constexpr std::array<const char*, 2> kCommunicationNames = {"FRC_Connect", "FRC_Disconnect"};
// The first two names equal the request names, so the name alone does not tell a reply from a
// request.
inline constexpr std::array<const char*, 4> kCommunicationResponseNames = {"FRC_Connect", "FRC_Disconnect",
                                                                            "FRC_Terminate", "FRC_SystemFault"};

KESTRUNE_CLASS(FrcConnectClass, FrcConnect)
KESTRUNE_CLASS(FrcDisconnectClass, FrcDisconnect)
KESTRUNE_CLASS(FrcConnectResponseClass, FrcConnectResponse)
KESTRUNE_CLASS(FrcDisconnectResponseClass, FrcDisconnectResponse)
KESTRUNE_CLASS(FrcTerminateResponseClass, FrcTerminateResponse)
KESTRUNE_CLASS(FrcSystemFaultResponseClass, FrcSystemFaultResponse)

// Registers the six classes and the two families into `rmi`, in order.
int add_communication_classes(PyObject* m);

}  // namespace kestrune::rmi

namespace kestrune::py {
// Links each record to its binding; the specialization has to be visible before anything
// instantiates ClassOf for that record.
KESTRUNE_CLASS_OF(rmi::FrcConnect, rmi::FrcConnectClass)
KESTRUNE_CLASS_OF(rmi::FrcDisconnect, rmi::FrcDisconnectClass)
KESTRUNE_CLASS_OF(rmi::FrcConnectResponse, rmi::FrcConnectResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcDisconnectResponse, rmi::FrcDisconnectResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcTerminateResponse, rmi::FrcTerminateResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSystemFaultResponse, rmi::FrcSystemFaultResponseClass)
}  // namespace kestrune::py
