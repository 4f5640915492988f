// The Stream Motion packet classes: PoseData, MotionCommandPacket, IoType,
// StatusBitfield, RobotStatusPacket, CommandPositionResponsePacket.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>

#include "py/bind.hpp"
#include "stmo/packets.hpp"
#include "stmo/records.hpp"

namespace kestrune::stmo {

#define KESTRUNE_STMO_IO_MEMBER(name, code) {#name, IoType::name},
KESTRUNE_ENUM(IoType, IoType, "", {.has_str = true}, KESTRUNE_STMO_IO_TYPES(KESTRUNE_STMO_IO_MEMBER))
#undef KESTRUNE_STMO_IO_MEMBER

KESTRUNE_CLASS(PoseDataClass, PoseData)
KESTRUNE_CLASS(MotionCommandPacketClass, MotionCommand)
KESTRUNE_CLASS(StatusBitfieldClass, StatusBits)
KESTRUNE_CLASS(RobotStatusPacketClass, RobotStatus)
KESTRUNE_CLASS(CommandPositionResponsePacketClass, CommandPositionResponse)

// The six classes, in registration order.
std::span<const py::SpecFn> packet_classes();

// New RobotStatusPacket / CommandPositionResponsePacket objects holding a
// copy; nullptr with an exception on failure.
PyObject* robot_status_into_py(const RobotStatus& status);
PyObject* command_position_into_py(const CommandPositionResponse& response);

// Copies the record of a MotionCommandPacket under a shared borrow.  Another
// type: TypeError with the note naming `name`; a packet being changed in
// another thread: RuntimeError "Already mutably borrowed".  False with the
// exception set on failure.
bool motion_command_from_py(PyObject* obj, const char* name, MotionCommand& out);

// Refuses a motion command whose position is no finite number as it would go
// on the wire at protocol `version`: ValueError "{what} field 'J1' is not a
// finite number" (" in single precision" added where only the narrowing made
// it so).  True when every position is finite.
bool check_finite_motion(const MotionCommand& command, std::uint32_t version, const char* what);
// What that refusal raises, as the stubs say it.
inline constexpr const char* kRaisesNonFinite =
    "ValueError: \"... field 'J1' is not a finite number\" for a position that is NaN or infinite, or that single "
    "precision (every pose, joints before protocol version 2) turns into an infinity; nothing is queued.";

// The code of an IoType member; TypeError noting `io_type` for anything else.
bool extract_io_type(PyObject* obj, std::uint8_t& code);

}  // namespace kestrune::stmo

namespace kestrune::py {
KESTRUNE_CLASS_OF(stmo::IoType, stmo::IoTypeEnum)
KESTRUNE_CLASS_OF(stmo::PoseData, stmo::PoseDataClass)
KESTRUNE_CLASS_OF(stmo::MotionCommand, stmo::MotionCommandPacketClass)
KESTRUNE_CLASS_OF(stmo::StatusBits, stmo::StatusBitfieldClass)
KESTRUNE_CLASS_OF(stmo::RobotStatus, stmo::RobotStatusPacketClass)
KESTRUNE_CLASS_OF(stmo::CommandPositionResponse, stmo::CommandPositionResponsePacketClass)
}  // namespace kestrune::py
