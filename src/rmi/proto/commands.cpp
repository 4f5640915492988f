#include "rmi/proto/commands.hpp"

#include "py/module.hpp"
#include "rmi/packet.hpp"

namespace kestrune::rmi {

namespace {

using py::Access;
using py::Field;
using py::Fields;
using py::Param;
using py::Params;
using py::Wire;

struct FrcAbortDesc {
  using Cls = FrcAbortClass;
  using Value = FrcAbort;
  static constexpr const char* name = "FrcAbort";
  static constexpr const char* doc = "FrcAbort()\n--\n\n";
  using fields = Fields<>;
  using params = Params<>;
  using route = CommandRoute;
  using Counterpart = FrcAbortResponseClass;
};

struct FrcReadDINDesc {
  using Cls = FrcReadDINClass;
  using Value = FrcReadDIN;
  using V = Value;
  static constexpr const char* name = "FrcReadDIN";
  static constexpr const char* doc = "FrcReadDIN(port_number)\n--\n\n";
  using fields = Fields<Field<"port_number", &V::port_number, "PortNumber">>;
  using params = Params<Param<"port_number", &V::port_number>>;
  using route = CommandRoute;
  using Counterpart = FrcReadDINResponseClass;
};

struct FrcAbortResponseDesc {
  using Cls = FrcAbortResponseClass;
  using Value = FrcAbortResponse;
  using V = Value;
  static constexpr const char* name = "FrcAbortResponse";
  static constexpr const char* doc = "";
  using fields = Fields<Field<"error_id", &V::error_id, "ErrorID">>;
  using route = CommandResponseRoute;
  using Counterpart = FrcAbortClass;
};

struct FrcReadDINResponseDesc {
  using Cls = FrcReadDINResponseClass;
  using Value = FrcReadDINResponse;
  using V = Value;
  static constexpr const char* name = "FrcReadDINResponse";
  static constexpr const char* doc = "";
  using fields = Fields<Field<"error_id", &V::error_id, "ErrorID">, Field<"port_number", &V::port_number, "PortNumber">,
                        Field<"port_value", &V::port_value, "PortValue">>;
  using route = CommandResponseRoute;
  using Counterpart = FrcReadDINClass;
};

}  // namespace

const py::ClassSpec& FrcAbortClass::spec() { return Packet<FrcAbortDesc>::spec(); }
const py::ClassSpec& FrcReadDINClass::spec() { return Packet<FrcReadDINDesc>::spec(); }
const py::ClassSpec& FrcAbortResponseClass::spec() { return Packet<FrcAbortResponseDesc>::spec(); }
const py::ClassSpec& FrcReadDINResponseClass::spec() { return Packet<FrcReadDINResponseDesc>::spec(); }

std::uint32_t command_error_id(const CommandResponse& r) noexcept {
  return std::visit([](const auto& x) -> std::uint32_t { return x.error_id; }, r);
}

int add_command_classes(PyObject* m) {
  for (const py::ClassSpec* s : {&FrcReadDINClass::spec(), &FrcReadDINResponseClass::spec(), &FrcAbortClass::spec(),
                                 &FrcAbortResponseClass::spec()}) {
    if (py::add_class(m, *s) < 0) return -1;
  }
  return 0;
}

}  // namespace kestrune::rmi
