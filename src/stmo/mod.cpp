// Submodule `stmo`.
#include "stmo/mod.hpp"

namespace kestrune::stmo {

int fill(PyObject*) { return 0; }

}  // namespace kestrune::stmo
