/*
 * Binds the six connection-control packets to Python classes. Each descriptor gives Packet<> a
 * class, a value type and a name, and the four request and response descriptors also name the
 * class of the opposite side. A class's spec() forwards to Packet<> with its descriptor, and
 * communication_classes() hands those functions out as one list.
 */
#include "rmi/communication_py.hpp"

#include "py/module.hpp"
#include "rmi/packet_py.hpp"

namespace kestrune::rmi {

namespace {

using FrcConnectDesc = PlainRequestDesc<FrcConnectClass, FrcConnectResponseClass, CommunicationRoute, "FrcConnect">;

using FrcDisconnectDesc =
    PlainRequestDesc<FrcDisconnectClass, FrcDisconnectResponseClass, CommunicationRoute, "FrcDisconnect">;

using FrcConnectResponseDesc =
    PlainResponseDesc<FrcConnectResponseClass, FrcConnectClass, CommunicationResponseRoute, "FrcConnectResponse">;

using FrcDisconnectResponseDesc = PlainResponseDesc<FrcDisconnectResponseClass, FrcDisconnectClass,
                                                   CommunicationResponseRoute, "FrcDisconnectResponse">;

// The two notices answer no request: no packet protocol, but the same text form.
struct FrcTerminateResponseDesc {
  using Cls = FrcTerminateResponseClass;
  using Value = FrcTerminateResponse;
  static constexpr const char* name = "FrcTerminateResponse";
  static constexpr const char* doc = "";
  static constexpr const char* summary = "The controller's notice FRC_Terminate: it ends the connection.";
  using params = Params<>;
  // A notice is wrapped through the same route as the connect and disconnect answers, so it
  // travels as an ordinary ResponsePacket.
  static ResponsePacket envelope(const Value& v) { return CommunicationResponseRoute::wrap(v); }
};

struct FrcSystemFaultResponseDesc {
  using Cls = FrcSystemFaultResponseClass;
  using Value = FrcSystemFaultResponse;
  static constexpr const char* name = "FrcSystemFaultResponse";
  static constexpr const char* doc = "";
  static constexpr const char* summary = "The controller's notice FRC_SystemFault: a system fault occurred.";
  static ResponsePacket envelope(const Value& v) { return CommunicationResponseRoute::wrap(v); }
};

}  // namespace

// These bodies must stay in this source file: the descriptors they use sit in the unnamed
// namespace, where no other file can name them.
const py::ClassSpec& FrcConnectClass::spec() { return Packet<FrcConnectDesc>::spec(); }
const py::ClassSpec& FrcDisconnectClass::spec() { return Packet<FrcDisconnectDesc>::spec(); }
const py::ClassSpec& FrcConnectResponseClass::spec() { return Packet<FrcConnectResponseDesc>::spec(); }
const py::ClassSpec& FrcDisconnectResponseClass::spec() { return Packet<FrcDisconnectResponseDesc>::spec(); }
const py::ClassSpec& FrcTerminateResponseClass::spec() { return Packet<FrcTerminateResponseDesc>::spec(); }
const py::ClassSpec& FrcSystemFaultResponseClass::spec() { return Packet<FrcSystemFaultResponseDesc>::spec(); }

std::span<const py::SpecFn> communication_classes() {
  // The array is static, so the span stays valid after the return. It holds function pointers:
  // building the list runs no spec().
  static constexpr py::SpecFn kClasses[] = {
      &FrcConnectClass::spec,
      &FrcConnectResponseClass::spec,
      &FrcDisconnectClass::spec,
      &FrcDisconnectResponseClass::spec,
      &FrcTerminateResponseClass::spec,
      &FrcSystemFaultResponseClass::spec,
  };
  return kClasses;
}

}  // namespace kestrune::rmi
