// Submodule `hspo`.
#include "hspo/mod.hpp"

#include "hspo/broker_py.hpp"
#include "hspo/packets_py.hpp"
#include "hspo/receiver_py.hpp"
#include "py/module.hpp"

namespace kestrune::hspo {

namespace {

constexpr py::SpecFn kReceiverClasses[] = {&HspoReceiverClass::spec, &HspoChannelClass::spec};
constexpr py::SpecFn kPacketClasses[] = {&TcpPacketClass::spec, &JointPacketClass::spec, &VarPacketClass::spec};

}  // namespace

// Stops at the first failure and returns -1, leaving what was added before it in the module. The
// receiver classes go in first, then the broker functions, then the packet classes.
int fill(PyObject* m) {
  if (py::add_classes(m, kReceiverClasses) < 0) return -1;
  if (py::add_function(m, &kInitializeBrokerDef) < 0) return -1;
  if (py::add_function(m, &kDestroyBrokerDef) < 0) return -1;
  if (py::add_function(m, &kHasBrokerErroredDef) < 0) return -1;
  return py::add_classes(m, kPacketClasses);
}

// Reads the same two class arrays as fill(), so a class added to either array reaches both the
// module and the stubs.
py::ModuleTyping typing() {
  py::ModuleTyping t;
  t.add_classes({kReceiverClasses, kPacketClasses});
  t.names.assign(kBrokerTyping.begin(), kBrokerTyping.end());
  // HspoReceiver has no entry because Python code constructs it directly.
  t.origins = {
      {&HspoChannelClass::spec, "`HspoReceiver.tcp`, `HspoReceiver.joint` and `HspoReceiver.var` give it."},
      {&TcpPacketClass::spec, "the channel `HspoReceiver.tcp` gives it (`HspoChannel.wait_for`, and the like)."},
      {&JointPacketClass::spec, "the channel `HspoReceiver.joint` gives it (`HspoChannel.wait_for`, and the like)."},
      {&VarPacketClass::spec, "the channel `HspoReceiver.var` gives it (`HspoChannel.wait_for`, and the like)."},
  };
  return t;
}

}  // namespace kestrune::hspo
