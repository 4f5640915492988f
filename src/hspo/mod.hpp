// Registration of submodule `hspo`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "py/typing.hpp"

namespace kestrune::hspo {

// Fills the submodule with its classes and broker functions in registration order.
int fill(PyObject* m);
// Its classes and other names as the stubs type them.
py::ModuleTyping typing();

}  // namespace kestrune::hspo
