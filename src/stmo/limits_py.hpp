// The movement-limit classes: AxisMotionConstraint, JointMovementLimit,
// JointMovementLimits.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "py/bind.hpp"
#include "stmo/limits.hpp"

namespace kestrune::stmo {

// Immutable values: no borrow counter.
KESTRUNE_FROZEN_CLASS(AxisMotionConstraintClass, AxisMotionConstraint)
KESTRUNE_FROZEN_CLASS(JointMovementLimitClass, JointMovementLimit)
KESTRUNE_FROZEN_CLASS(JointMovementLimitsClass, JointMovementLimits)

// The three classes, in registration order.
std::span<const py::SpecFn> limit_classes();

// A new JointMovementLimits object holding a copy; nullptr with an exception
// on failure.
PyObject* joint_movement_limits_into_py(const JointMovementLimits& v);

// Copies the tables of an AxisMotionConstraint.  Another type: TypeError
// with the note naming `name`.  False with the exception set on failure.
bool extract_axis_motion_constraint(PyObject* obj, const char* name, AxisMotionConstraint& out);

}  // namespace kestrune::stmo

namespace kestrune::py {
KESTRUNE_CLASS_OF(stmo::AxisMotionConstraint, stmo::AxisMotionConstraintClass)
KESTRUNE_CLASS_OF(stmo::JointMovementLimit, stmo::JointMovementLimitClass)
KESTRUNE_CLASS_OF(stmo::JointMovementLimits, stmo::JointMovementLimitsClass)
}  // namespace kestrune::py
