// The connection-control packets as Python classes.
#pragma once

#include "py/bind.hpp"
#include "rmi/records/communication.hpp"
#include "rmi/values_py.hpp"

namespace kestrune::rmi {

// Each line pairs a Python class type with the packet value it carries. A packet added here also
// needs a spec() body and an entry in communication_classes().
KESTRUNE_CLASS(FrcConnectClass, FrcConnect)
KESTRUNE_CLASS(FrcDisconnectClass, FrcDisconnect)
KESTRUNE_CLASS(FrcConnectResponseClass, FrcConnectResponse)
KESTRUNE_CLASS(FrcDisconnectResponseClass, FrcDisconnectResponse)
KESTRUNE_CLASS(FrcTerminateResponseClass, FrcTerminateResponse)
KESTRUNE_CLASS(FrcSystemFaultResponseClass, FrcSystemFaultResponse)

// The six classes, in registration order.
std::span<const py::SpecFn> communication_classes();

}  // namespace kestrune::rmi

namespace kestrune::py {
// The same six pairs with the value type first. They stand in kestrune::py, outside the rmi
// namespace, hence the rmi:: on both names.
KESTRUNE_CLASS_OF(rmi::FrcConnect, rmi::FrcConnectClass)
KESTRUNE_CLASS_OF(rmi::FrcDisconnect, rmi::FrcDisconnectClass)
KESTRUNE_CLASS_OF(rmi::FrcConnectResponse, rmi::FrcConnectResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcDisconnectResponse, rmi::FrcDisconnectResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcTerminateResponse, rmi::FrcTerminateResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSystemFaultResponse, rmi::FrcSystemFaultResponseClass)
}  // namespace kestrune::py
