// ASG variables in Python: AsgInterface with its read and write, and the
// four registration methods of HmiDriver over the make-or-reuse registry of
// hmi/send.hpp.
#pragma once

#include <cstdint>
#include <memory>

#include "hmi/asg.hpp"
#include "py/core.hpp"

namespace kestrune::hmi {

// What a registration hands back: the shared block, the item count, and
// the driver and connection it belongs to.
struct AsgInterfaceValue {
  std::shared_ptr<const AsgEntry> entry;
  std::uint64_t count = 1;
  bool writable = false;
  bool sliced = false;
  std::uint64_t driver_id = 0;
  std::uint64_t generation = 0;
};

KESTRUNE_FROZEN_CLASS(AsgInterfaceClass, AsgInterfaceValue)

// The HmiDriver methods (their table entries are in the driver's table).
PyObject* hmi_register_asg(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hmi_register_asg_array(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hmi_register_sysvar_asg(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* hmi_register_sysvar_asg_array(PyObject* self, PyObject* args, PyObject* kwargs);
// Their forms with their types, for the stubs.
std::span<const py::Member> hmi_register_typing();

}  // namespace kestrune::hmi
