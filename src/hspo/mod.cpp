// Submodule `hspo`.
#include "hspo/mod.hpp"

namespace kestrune::hspo {

int fill(PyObject*) { return 0; }

}  // namespace kestrune::hspo
