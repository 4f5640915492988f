// Submodule `stmo`.
#include "stmo/mod.hpp"

#include "stmo/limits_py.hpp"
#include "stmo/packets_py.hpp"

namespace kestrune::stmo {

int fill(PyObject* m) {
  if (add_packet_classes(m) < 0) return -1;
  return add_limit_classes(m);
}

}  // namespace kestrune::stmo
