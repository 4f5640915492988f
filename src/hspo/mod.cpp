// Submodule `hspo`.
#include "hspo/mod.hpp"

#include "hspo/broker_py.hpp"
#include "hspo/packets_py.hpp"
#include "hspo/receiver_py.hpp"
#include "py/module.hpp"

namespace kestrune::hspo {

int fill(PyObject* m) {
  if (py::add_class(m, HspoReceiverClass::spec()) < 0) return -1;
  if (py::add_class(m, HspoChannelClass::spec()) < 0) return -1;
  if (py::add_function(m, &kInitializeBrokerDef) < 0) return -1;
  if (py::add_function(m, &kDestroyBrokerDef) < 0) return -1;
  if (py::add_function(m, &kHasBrokerErroredDef) < 0) return -1;
  if (py::add_class(m, TcpPacketClass::spec()) < 0) return -1;
  if (py::add_class(m, JointPacketClass::spec()) < 0) return -1;
  if (py::add_class(m, VarPacketClass::spec()) < 0) return -1;
  return 0;
}

}  // namespace kestrune::hspo
