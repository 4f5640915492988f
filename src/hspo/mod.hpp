// Registration of submodule `hspo`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::hspo {

// Fills the submodule with its classes and broker functions in registration order.
int fill(PyObject* m);

}  // namespace kestrune::hspo
