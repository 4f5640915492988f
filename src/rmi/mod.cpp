// Submodule `rmi`.
#include "joints_py.hpp"
#include "lib.hpp"
#include "py/module.hpp"

namespace kestrune {

int fill_rmi(PyObject* m) {
  if (py::add_class(m, JointAnglesClass::spec()) < 0) return -1;
  return 0;
}

}  // namespace kestrune
