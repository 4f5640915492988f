// Submodule `stmo`.
#include "stmo/mod.hpp"

#include "py/module.hpp"
#include "stmo/control_loop_py.hpp"
#include "stmo/driver.hpp"
#include "stmo/handle.hpp"
#include "stmo/limits_py.hpp"
#include "stmo/packets_py.hpp"
#include "stmo/stats_py.hpp"

namespace kestrune::stmo {

namespace {

constexpr py::SpecFn kDriverClasses[] = {&StmoStatsClass::spec, &StmoDriverClass::spec, &StmoControlLoopClass::spec,
                                         &StmoHandleClass::spec};

// The classes in registration order.
std::array<std::span<const py::SpecFn>, 3> class_groups() {
  return {packet_classes(), limit_classes(), kDriverClasses};
}

}  // namespace

int fill(PyObject* m) {
  for (std::span<const py::SpecFn> group : class_groups()) {
    if (py::add_classes(m, group) < 0) return -1;
  }
  return 0;
}

py::ModuleTyping typing() {
  py::ModuleTyping t;
  for (std::span<const py::SpecFn> group : class_groups()) {
    t.classes.insert(t.classes.end(), group.begin(), group.end());
  }
  return t;
}

}  // namespace kestrune::stmo
