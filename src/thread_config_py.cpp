/*
 * Builds a ThreadConfig from Python constructor arguments and copies one out of a Python object
 * handed to another call, both through the py binding helpers.
 */
#include "thread_config_py.hpp"

namespace kestrune {

namespace {

const char* const kParams[] = {"priority", "cpu_affinity"};
const char* const kDefaults[] = {"0", "None"};
constexpr py::Type kMaskArg = py::optional_type(py::kIntType);
constexpr const py::Type* kTypes[] = {&py::kIntType, &kMaskArg};
constexpr py::Signature kSig{"ThreadConfig.__new__()", kParams, 2, 0, kDefaults, 0, kTypes};

std::optional<ThreadConfig> make(PyObject** a) {
  ThreadConfig c;
  if (!py::arg_or(a[0], "priority", c.priority)) return std::nullopt;
  // A null slot and None both leave cpu_affinity as the default-constructed record has it, while
  // an explicit 0 is stored as a mask of 0.
  if (a[1] && a[1] != Py_None) {
    std::uint64_t mask = 0;
    if (!py::arg(a[1], "cpu_affinity", mask)) return std::nullopt;
    c.cpu_affinity = mask;
  }
  return c;
}

const PyType_Slot kSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<ThreadConfigClass, kSig, &make>)},
};

}  // namespace

const py::ClassSpec& ThreadConfigClass::spec() {
  return py::class_spec<ThreadConfigClass>(
      "ThreadConfig",
      {.doc = "Configuration for thread scheduling and CPU affinity.",
       .signature = &kSig,
       .slots = kSlots});
}

bool extract_thread_config(PyObject* o, std::optional<ThreadConfig>& out) {
  // Cleared first, so a failed extraction leaves no stale configuration in the caller's variable.
  out.reset();
  if (o == nullptr || o == Py_None) return true;
  ThreadConfig c;
  if (!py::extract<ThreadConfigClass>(o, "thread_config", c)) return false;
  out = c;
  return true;
}

}  // namespace kestrune
