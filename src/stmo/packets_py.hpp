// The Stream Motion packet classes: PoseData, MotionCommandPacket, IoType,
// StatusBitfield, RobotStatusPacket, CommandPositionResponsePacket.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kestrune::stmo {

// Adds the six classes to `m` in that order.
int add_packet_classes(PyObject* m);

}  // namespace kestrune::stmo
