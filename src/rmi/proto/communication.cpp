#include "rmi/proto/communication.hpp"

#include "py/module.hpp"
#include "rmi/codec.hpp"
#include "rmi/packet.hpp"

namespace kestrune::rmi {

namespace {

using py::Access;
using py::Field;
using py::Fields;
using py::Params;
using py::Wire;

using FrcConnectDesc = BareRequestDesc<FrcConnectClass, FrcConnectResponseClass, CommunicationRoute, "FrcConnect">;

using FrcDisconnectDesc = BareRequestDesc<FrcDisconnectClass, FrcDisconnectResponseClass, CommunicationRoute, "FrcDisconnect">;

struct FrcConnectResponseDesc {
  using Cls = FrcConnectResponseClass;
  using Value = FrcConnectResponse;
  using V = Value;
  static constexpr const char* name = "FrcConnectResponse";
  static constexpr const char* doc = "";
  using fields = Fields<Field<"error_id", &V::error_id, "ErrorID", Wire::Plain, Access::ReadOnly>,
                        Field<"port_number", &V::port_number, "PortNumber", Wire::Plain, Access::ReadOnly>,
                        Field<"major_version", &V::major_version, "MajorVersion", Wire::Plain, Access::ReadOnly>,
                        Field<"minor_version", &V::minor_version, "MinorVersion", Wire::Plain, Access::ReadOnly>>;
  using route = CommunicationResponseRoute;
  using Counterpart = FrcConnectClass;
};

struct FrcDisconnectResponseDesc {
  using Cls = FrcDisconnectResponseClass;
  using Value = FrcDisconnectResponse;
  using V = Value;
  static constexpr const char* name = "FrcDisconnectResponse";
  static constexpr const char* doc = "";
  using fields = Fields<Field<"error_id", &V::error_id, "ErrorID", Wire::Plain, Access::ReadOnly>>;
  using route = CommunicationResponseRoute;
  using Counterpart = FrcDisconnectClass;
};

// The two notices answer no request: no packet protocol, but the same text form.
struct FrcTerminateResponseDesc {
  using Cls = FrcTerminateResponseClass;
  using Value = FrcTerminateResponse;
  static constexpr const char* name = "FrcTerminateResponse";
  static constexpr const char* doc = "FrcTerminateResponse()\n--\n\n";
  using fields = Fields<>;
  using params = Params<>;
  static ResponsePacket envelope(const Value& v) { return CommunicationResponseRoute::wrap(v); }
};

struct FrcSystemFaultResponseDesc {
  using Cls = FrcSystemFaultResponseClass;
  using Value = FrcSystemFaultResponse;
  using V = Value;
  static constexpr const char* name = "FrcSystemFaultResponse";
  static constexpr const char* doc = "";
  using fields = Fields<Field<"sequence_id", &V::sequence_id, "SequenceID", Wire::Plain, Access::ReadOnly>>;
  static ResponsePacket envelope(const Value& v) { return CommunicationResponseRoute::wrap(v); }
};

}  // namespace

const py::ClassSpec& FrcConnectClass::spec() { return Packet<FrcConnectDesc>::spec(); }
const py::ClassSpec& FrcDisconnectClass::spec() { return Packet<FrcDisconnectDesc>::spec(); }
const py::ClassSpec& FrcConnectResponseClass::spec() { return Packet<FrcConnectResponseDesc>::spec(); }
const py::ClassSpec& FrcDisconnectResponseClass::spec() { return Packet<FrcDisconnectResponseDesc>::spec(); }
const py::ClassSpec& FrcTerminateResponseClass::spec() { return Packet<FrcTerminateResponseDesc>::spec(); }
const py::ClassSpec& FrcSystemFaultResponseClass::spec() { return Packet<FrcSystemFaultResponseDesc>::spec(); }

int add_communication_classes(PyObject* m) {
  for (const py::ClassSpec* s : {&FrcConnectClass::spec(), &FrcConnectResponseClass::spec(),
                                 &FrcDisconnectClass::spec(), &FrcDisconnectResponseClass::spec(),
                                 &FrcTerminateResponseClass::spec(), &FrcSystemFaultResponseClass::spec()}) {
    if (py::add_class(m, *s) < 0) return -1;
  }
  return 0;
}


// ---------------------------------------------------------------- JSON forms

namespace {
using CommunicationDescs = DescList<FrcConnectDesc, FrcDisconnectDesc>;
using CommunicationResponseDescs =
    DescList<FrcConnectResponseDesc, FrcDisconnectResponseDesc, FrcTerminateResponseDesc, FrcSystemFaultResponseDesc>;
}  // namespace

void write_json(JsonOut& w, const Communication& v) {
  write_family<true>(w, CommunicationDescs{}, "Communication", kCommunicationNames.data(), v);
}
void write_json(JsonOut& w, const CommunicationResponse& v) {
  write_family<false>(w, CommunicationResponseDescs{}, "Communication", kCommunicationResponseNames.data(), v);
}
bool read_json(json::Value v, CommunicationResponse& out) {
  return read_family(v, CommunicationResponseDescs{}, "Communication", kCommunicationResponseNames.data(), out);
}

}  // namespace kestrune::rmi
