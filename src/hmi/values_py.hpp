// The value classes of `hmi` in Python: positions with their arm
// configuration, alarms with their time, program status, the I/O signal
// kinds, and the conversion of one ASG value to and from Python.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "hmi/asg.hpp"
#include "py/bind.hpp"

namespace kestrune::hmi {

// ---------------------------------------------------------------- enumerations

KESTRUNE_ENUM_TABLE(FlipState, FlipState, "", {.has_str = true}, kFlipStateMembers)
KESTRUNE_ENUM_TABLE(FrontBack, FrontBack, "", {.has_str = true}, kFrontBackMembers)
KESTRUNE_ENUM_TABLE(LeftRight, LeftRight, "", {.has_str = true}, kLeftRightMembers)
KESTRUNE_ENUM_TABLE(UpDown, UpDown, "", {.has_str = true}, kUpDownMembers)
KESTRUNE_ENUM_TABLE(AlarmSeverity, AlarmSeverity, "", {.has_str = true}, kAlarmSeverityMembers)
KESTRUNE_ENUM_TABLE(AlarmSource, AlarmSource, "Source log from which to read alarms on the controller.",
                    {.has_str = true}, kAlarmSourceMembers)
KESTRUNE_ENUM_TABLE(ProgramStatusKind, ProgramStatusKind, "The kind of program task to query status for.",
                    {.has_str = true}, kProgramStatusKindMembers)
KESTRUNE_ENUM_TABLE(ProgramState, ProgramState, "", {.has_str = true}, kProgramStateMembers)
KESTRUNE_ENUM_TABLE(BoolIoSignal, BoolIoSignal, "Boolean I/O signal types available on a FANUC controller.",
                    {.has_str = true}, kBoolIoSignalMembers)
KESTRUNE_ENUM_TABLE(IntIoSignal, IntIoSignal,
                    "Integer (group/analog) I/O signal types available on a FANUC controller.", {.has_str = true},
                    kIntIoSignalMembers)

// ---------------------------------------------------------------- value classes

// Positions are editable: every field a read-write property under the borrow counter.
KESTRUNE_CLASS(CartesianDataClass, CartesianValue)
KESTRUNE_CLASS(JointDataClass, JointValue)
KESTRUNE_CLASS(FrameDataClass, FrameValue)
KESTRUNE_CLASS(PositionDataClass, PositionValue)

// Alarms and program status are snapshots of what the controller sent.
KESTRUNE_FROZEN_CLASS(TimeDataClass, TimeValue)
KESTRUNE_FROZEN_CLASS(AlarmDataClass, AlarmValue)
KESTRUNE_FROZEN_CLASS(ProgramStatusClass, ProgramStatusValue)

// ---------------------------------------------------------------- ASG values

// A new Python object of the value's kind: int, float (widened from the
// 32-bit value), bool, str, or a new PositionData / AlarmData /
// ProgramStatus holding a copy.  nullptr with the error on failure.
PyObject* asg_value_to_py(const AsgValueData& v);

// One Python value as the payload of kind `tag`, by the rules of the
// AsgValue constructors; false with the error set, without a note.
bool asg_payload_from_py(AsgTag tag, PyObject* o, AsgValueData& out);

}  // namespace kestrune::hmi

namespace kestrune::py {
KESTRUNE_CLASS_OF(hmi::FlipState, hmi::FlipStateEnum)
KESTRUNE_CLASS_OF(hmi::FrontBack, hmi::FrontBackEnum)
KESTRUNE_CLASS_OF(hmi::LeftRight, hmi::LeftRightEnum)
KESTRUNE_CLASS_OF(hmi::UpDown, hmi::UpDownEnum)
KESTRUNE_CLASS_OF(hmi::AlarmSeverity, hmi::AlarmSeverityEnum)
KESTRUNE_CLASS_OF(hmi::AlarmSource, hmi::AlarmSourceEnum)
KESTRUNE_CLASS_OF(hmi::ProgramStatusKind, hmi::ProgramStatusKindEnum)
KESTRUNE_CLASS_OF(hmi::ProgramState, hmi::ProgramStateEnum)
KESTRUNE_CLASS_OF(hmi::BoolIoSignal, hmi::BoolIoSignalEnum)
KESTRUNE_CLASS_OF(hmi::IntIoSignal, hmi::IntIoSignalEnum)
KESTRUNE_CLASS_OF(hmi::CartesianValue, hmi::CartesianDataClass)
KESTRUNE_CLASS_OF(hmi::JointValue, hmi::JointDataClass)
KESTRUNE_CLASS_OF(hmi::FrameValue, hmi::FrameDataClass)
KESTRUNE_CLASS_OF(hmi::PositionValue, hmi::PositionDataClass)
KESTRUNE_CLASS_OF(hmi::TimeValue, hmi::TimeDataClass)
KESTRUNE_CLASS_OF(hmi::AlarmValue, hmi::AlarmDataClass)
KESTRUNE_CLASS_OF(hmi::ProgramStatusValue, hmi::ProgramStatusClass)
}  // namespace kestrune::py
