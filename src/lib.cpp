// Module initialisation: logging, then the four submodules, then the top-level names.
#include "lib.hpp"

#include "hmi/mod.hpp"
#include "hspo/mod.hpp"
#include "rmi/mod.hpp"
#include "stmo/mod.hpp"

#include "joints_py.hpp"
#include "py/module.hpp"
#include "thread_config_py.hpp"

namespace kestrune {

namespace {

// The name and type tables are matched by index, and the signature keeps pointers to them, so they
// are static and must stay the same length and order.
const char* const kSetLogLevelParams[] = {"level"};
constexpr const py::Type* kSetLogLevelTypes[] = {&py::type_hint<log::Level>};
constexpr py::Signature kSetLogLevelSig{"set_log_level()", kSetLogLevelParams, 1, 1, nullptr, 0, kSetLogLevelTypes};

PyObject* set_log_level(PyObject** a) {
  log::Level requested{};
  if (!py::arg(a[0], "level", requested)) return nullptr;
  // The member is built from what raise_level returns, not from the argument, so a call can give
  // back a different level than it asked for.
  return LogLevelEnum::member(log::raise_level(requested));
}

PyMethodDef kSetLogLevelDef = py::function<kSetLogLevelSig, &set_log_level>(
    "Set the library's run-time log level.\n\n"
    "The effective level is the more verbose of the current and the requested level, so this\n"
    "only ever raises verbosity and never lowers it below what the KESTRUNE_LOG environment\n"
    "variable established. Returns the effective level after the call.");

// Both init_module and module_typing read this table, so a class added here reaches the imported
// module and its typing description together.
constexpr py::SpecFn kClasses[] = {&ThreadConfigClass::spec, &JointTemplateClass::spec, &JointFormatEnum::spec,
                                   &JointTypeEnum::spec, &LogLevelEnum::spec};

using Filler = int (*)(PyObject*);

// Returns 0, or -1 as soon as a step fails; the Ref objects then drop the half-built module and
// its list.
int build_submodule(PyObject* top, const char* name, Filler fill) {
  py::Ref m = py::Ref::steal(PyModule_New(name));
  if (!m) return -1;
  // SetAttrString takes its own reference, so the list outlives this Ref. It is attached while
  // empty, which means fill already finds `__all__` on the module.
  py::Ref all = py::Ref::steal(PyList_New(0));
  if (!all || PyObject_SetAttrString(m.get(), "__all__", all.get()) < 0) return -1;
  // Complete before it is attached: a visible submodule holds all its names.
  if (fill(m.get()) < 0) return -1;
  return py::add_submodule(top, m.release());
}

// Runs as the exec slot, where -1 makes the import fail with the pending Python exception. Each
// step stops the sequence on failure, so later names are not added.
int init_module(PyObject* module) {
  return py::guarded<int>([&]() -> int {
    if (!PyModule_Check(module)) {
      PyErr_SetString(PyExc_TypeError, "expected a module object");
      return -1;
    }
    log::setup();
    KLOG(log::Level::Trace, "kestrune::py", "Initializing Python module kestrune._kestrune_core");
    if (build_submodule(module, "hmi", &hmi::fill) < 0) return -1;
    if (build_submodule(module, "stmo", &stmo::fill) < 0) return -1;
    if (build_submodule(module, "hspo", &hspo::fill) < 0) return -1;
    if (build_submodule(module, "rmi", &rmi::fill) < 0) return -1;
    if (py::add_classes(module, kClasses) < 0) return -1;
    // The module's internal-fault exception, so that a program can catch it by name.
    if (py::add_exception(module, py::internal_failure_type()) < 0) return -1;
    if (py::add_function(module, &kSetLogLevelDef) < 0) return -1;
    return 0;
  });
}

// CPython reads the slots up to the zero entry, which must stay last.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&init_module)},
    // Process-wide types and I/O threads are not safe across sub-interpreters.
    {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// The 0 is the per-module state size: the module keeps none, and multi-phase initialisation
// refuses a negative size. The method table is null because init_module adds the function itself.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_kestrune_core",
    "",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

py::ModuleTyping module_typing() {
  py::ModuleTyping t;
  t.add_classes({kClasses});
  t.names.push_back(py::function_member("set_log_level", py::type_hint<log::Level>, &kSetLogLevelSig));
  return t;
}

}  // namespace kestrune

// The symbol must be PyInit_ plus the module name, exported and unmangled, or the import cannot
// find it. Only the definition is returned here; the interpreter creates the module and then runs
// init_module.
extern "C" __attribute__((visibility("default"))) PyObject* PyInit__kestrune_core() {
  return PyModuleDef_Init(&kestrune::kModule);
}
