// Submodule `stmo`.
#include "lib.hpp"

namespace kestrune {

int fill_stmo(PyObject*) { return 0; }

}  // namespace kestrune
