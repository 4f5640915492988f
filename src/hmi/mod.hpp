// Registration of submodule `hmi`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::hmi {

// Fills the submodule with its classes in registration order.
int fill(PyObject* m);

}  // namespace kestrune::hmi
