// Submodule `hmi`.
#include "lib.hpp"

namespace kestrune {

int fill_hmi(PyObject*) { return 0; }

}  // namespace kestrune
