// StmoControlLoop: the context manager through which a program closes the
// control loop itself.  While one is entered the I/O thread sends only what
// the program queues: no catch-up bursts, no fillers.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "py/core.hpp"

namespace kestrune::stmo {

// The flag it sets lives in the driver's connection; the object only keeps
// the driver alive.
struct StmoControlLoopValue {
  py::Ref driver;
};

KESTRUNE_CLASS(StmoControlLoopClass, StmoControlLoopValue)

// A new StmoControlLoop holding a strong reference to `driver`.
PyObject* stmo_control_loop_into_py(PyObject* driver);

}  // namespace kestrune::stmo
