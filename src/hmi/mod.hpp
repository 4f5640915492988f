// Registration of submodule `hmi`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "py/typing.hpp"

namespace kestrune::hmi {

// Fills the submodule with its classes in registration order.
int fill(PyObject* m);
// Its classes and other names as the stubs type them.
py::ModuleTyping typing();

}  // namespace kestrune::hmi
