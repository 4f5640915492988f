// The movement-limit classes: AxisMotionConstraint, JointMovementLimit,
// JointMovementLimits.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::stmo {

// Adds the three classes to `m` in that order.
int add_limit_classes(PyObject* m);

}  // namespace kestrune::stmo
