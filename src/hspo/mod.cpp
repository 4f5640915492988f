// Submodule `hspo`.
#include "lib.hpp"

namespace kestrune {

int fill_hspo(PyObject*) { return 0; }

}  // namespace kestrune
