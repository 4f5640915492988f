// Submodule `hmi`.
#include "hmi/mod.hpp"

namespace kestrune::hmi {

int fill(PyObject*) { return 0; }

}  // namespace kestrune::hmi
