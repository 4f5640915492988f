#include "stmo/limits_py.hpp"

namespace kestrune::stmo {

int add_limit_classes(PyObject*) { return 0; }

}  // namespace kestrune::stmo
