// The value classes of `hmi` in Python: positions with their arm
// configuration, alarms with their time, program status, the I/O signal
// kinds, and the conversion of one ASG value to and from Python.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "hmi/proto/asg.hpp"
#include "py/bind.hpp"

namespace kestrune::hmi {

// ---------------------------------------------------------------- enumerations

KESTRUNE_ENUM(FlipState, FlipState, "", {.has_str = true}, {"Unflipped", FlipState::Unflipped},
              {"Flipped", FlipState::Flipped})
KESTRUNE_ENUM(FrontBack, FrontBack, "", {.has_str = true}, {"Back", FrontBack::Back}, {"Front", FrontBack::Front})
KESTRUNE_ENUM(LeftRight, LeftRight, "", {.has_str = true}, {"Right", LeftRight::Right}, {"Left", LeftRight::Left})
KESTRUNE_ENUM(UpDown, UpDown, "", {.has_str = true}, {"Down", UpDown::Down}, {"Up", UpDown::Up})

KESTRUNE_ENUM(AlarmSeverity, AlarmSeverity, "", {.has_str = true}, {"None", AlarmSeverity::None},
              {"Warning", AlarmSeverity::Warning}, {"PauseLocal", AlarmSeverity::PauseLocal},
              {"PauseGlobal", AlarmSeverity::PauseGlobal}, {"StopLocal", AlarmSeverity::StopLocal},
              {"StopGlobal", AlarmSeverity::StopGlobal}, {"ServoAlarm", AlarmSeverity::ServoAlarm},
              {"AbortLocal", AlarmSeverity::AbortLocal}, {"AbortGlobal", AlarmSeverity::AbortGlobal},
              {"ServoAlarm2", AlarmSeverity::ServoAlarm2}, {"SystemAlarm", AlarmSeverity::SystemAlarm})
KESTRUNE_ENUM(AlarmSource, AlarmSource, "Source log from which to read alarms on the controller.", {.has_str = true},
              {"Active", AlarmSource::Active}, {"History", AlarmSource::History},
              {"PasswordLog", AlarmSource::PasswordLog}, {"Motion", AlarmSource::Motion},
              {"Application", AlarmSource::Application}, {"System", AlarmSource::System})

KESTRUNE_ENUM(ProgramStatusKind, ProgramStatusKind, "The kind of program task to query status for.",
              {.has_str = true}, {"Default", ProgramStatusKind::Default},
              {"MacroCaller", ProgramStatusKind::MacroCaller}, {"KarelCaller", ProgramStatusKind::KarelCaller},
              {"MacroOrKarel", ProgramStatusKind::MacroOrKarel})
KESTRUNE_ENUM(ProgramState, ProgramState, "", {.has_str = true}, {"Aborted", ProgramState::Aborted},
              {"Paused", ProgramState::Paused}, {"Running", ProgramState::Running})

KESTRUNE_ENUM(BoolIoSignal, BoolIoSignal, "Boolean I/O signal types available on a FANUC controller.",
              {.has_str = true}, {"DigitalInput", BoolIoSignal::DigitalInput},
              {"DigitalOutput", BoolIoSignal::DigitalOutput}, {"RobotInput", BoolIoSignal::RobotInput},
              {"RobotOutput", BoolIoSignal::RobotOutput}, {"UopInput", BoolIoSignal::UopInput},
              {"UopOutput", BoolIoSignal::UopOutput}, {"SopInput", BoolIoSignal::SopInput},
              {"SopOutput", BoolIoSignal::SopOutput}, {"WeldInput", BoolIoSignal::WeldInput},
              {"WeldOutput", BoolIoSignal::WeldOutput}, {"WireStickInput", BoolIoSignal::WireStickInput},
              {"WireStickOutput", BoolIoSignal::WireStickOutput})
KESTRUNE_ENUM(IntIoSignal, IntIoSignal, "Integer (group/analog) I/O signal types available on a FANUC controller.",
              {.has_str = true}, {"GroupInput", IntIoSignal::GroupInput},
              {"GroupOutput", IntIoSignal::GroupOutput}, {"AnalogInput", IntIoSignal::AnalogInput},
              {"AnalogOutput", IntIoSignal::AnalogOutput})

// ---------------------------------------------------------------- value classes

// Positions are editable: every field a read-write property under the borrow counter.
KESTRUNE_CLASS(CartesianDataClass, CartesianValue)
KESTRUNE_CLASS(JointDataClass, JointValue)
KESTRUNE_CLASS(FrameDataClass, FrameValue)
KESTRUNE_CLASS(PositionDataClass, PositionValue)

// Alarms and program status are snapshots of what the controller sent.
struct TimeDataClass {
  using Value = TimeValue;
  static constexpr bool frozen = true;
  static const py::ClassSpec& spec();
};
struct AlarmDataClass {
  using Value = AlarmValue;
  static constexpr bool frozen = true;
  static const py::ClassSpec& spec();
};
struct ProgramStatusClass {
  using Value = ProgramStatusValue;
  static constexpr bool frozen = true;
  static const py::ClassSpec& spec();
};

// ---------------------------------------------------------------- ASG values

// A new Python object of the value's kind: int, float (widened from the
// 32-bit value), bool, str, or a new PositionData / AlarmData /
// ProgramStatus holding a copy.  nullptr with the error on failure.
PyObject* asg_value_to_py(const AsgValueData& v) noexcept;

// One Python value as the payload of kind `tag`, by the rules of the
// AsgValue constructors; false with the error set, without a note.
bool asg_payload_from_py(AsgTag tag, PyObject* o, AsgValueData& out) noexcept;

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
