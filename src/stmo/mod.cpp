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

int fill(PyObject* m) {
  if (add_packet_classes(m) < 0) return -1;
  if (add_limit_classes(m) < 0) return -1;
  const py::ClassSpec* const specs[] = {&StmoStatsClass::spec(), &StmoDriverClass::spec(),
                                        &StmoControlLoopClass::spec(), &StmoHandleClass::spec()};
  for (const py::ClassSpec* s : specs) {
    if (py::add_class(m, *s) < 0) return -1;
  }
  return 0;
}

}  // namespace kestrune::stmo
