// Instruction packets: request and response records and the family member lists.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "joints_py.hpp"
#include "rmi/proto/values.hpp"

namespace kestrune::rmi {

// Every request starts with the sequence number that the driver writes into
// its own copy at send time; Python never sees it.  Members are in wire order.

struct FrcWaitDIN {
  std::uint32_t sequence_id = 0;
  std::uint32_t port_number = 0;
  // ON is enumerator 0 and also the default, so a record with only the port filled in waits for
  // ON.
  OnOff port_value = OnOff::ON;
};

// Has the same layout as FrcSetUTool but stays a separate type, because the position in the
// Instruction variant is what selects the packet name.
struct FrcSetUFrame {
  std::uint32_t sequence_id = 0;
  std::uint8_t frame_number = 0;
};

struct FrcSetUTool {
  std::uint32_t sequence_id = 0;
  // Eight bits, so a wider number such as 300 would be reduced to 44 by an unchecked conversion; a
  // range check has to come before the assignment.
  std::uint8_t tool_number = 0;
};

struct FrcWaitTime {
  std::uint32_t sequence_id = 0;
  // The only floating-point member held directly by a non-motion instruction; a fraction such as
  // 0.1 is stored rounded to single precision.
  float time = 0;
};

struct FrcSetPayLoad {
  std::uint32_t sequence_id = 0;
  // An unsigned byte starting at 0, with no separate state for a schedule that was not chosen.
  std::uint8_t schedule_number = 0;
};

struct FrcCall {
  std::uint32_t sequence_id = 0;
  // Owns its text, so copying an Instruction that holds this alternative copies the string too and
  // may allocate. It starts out empty.
  std::string program_name;
};

// Motion records.  The option members differ per class: a bool is a flag
// written "ON" or left out; an optional OnOff without attribute is a key
// the controller knows but that nothing in Python sets.

struct FrcLinearMotion {
  // This is the fullest motion record. The others drop some of its options, swap the Cartesian
  // target for joint angles or store an option as a plain flag, so compare them with this one
  // before adding a member.
  std::uint32_t sequence_id = 0;
  // Configuration and position together describe one target; the JRep records carry joint_angles
  // in place of both.
  Configuration configuration;
  Position position;
  SpeedType speed_type = SpeedType::MMSec;
  // The meaning depends on speed_type: by the SpeedType doc text, 250 is 250 mm/s with MMSec but a
  // duration of 250 ms with MilliSeconds, where a larger number makes the move slower. Change the
  // two together.
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  // Nothing in the record ties this to term_type, so FINE with a value of 50 can be stored.
  std::uint8_t term_value = 0;
  // Empty differs from 0: an empty optional means no override was given, while 0 is an override
  // with that value.
  std::optional<std::uint8_t> accel_override;
  // Empty means the motion has no condition block. Once present, the block brings values for all
  // five of its members, defaults included.
  std::optional<LocalConditionBlock> lcb;
  // Always present as an object, but its three members are optional, so a default one names no
  // register.
  OffsetRegisterNumbers offsets;
  // Among the motions only this record and FrcLinearMotionJRep have this member.
  std::optional<OnOff> coord;
  // Signed, unlike the register number below. The two optionals are independent, so the type
  // allows neither, either or both to be set.
  std::optional<std::int32_t> alim;
  std::optional<std::uint16_t> alim_reg;
  bool no_blend = false;
  // Three states here: absent, ON or OFF. The relative and circular records hold the same option
  // as a bool, which cannot tell OFF from absent.
  std::optional<OnOff> wrist_joint;
  std::optional<OnOff> mrot;
};

// Matches FrcLinearMotion without coord, and with wrist_joint and mrot as plain flags. Code that
// handles both records cannot treat those two members alike.
struct FrcLinearRelative {
  std::uint32_t sequence_id = 0;
  Configuration configuration;
  Position position;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  // The limit pair appears in the four linear records only; joint and circular motions have
  // neither member.
  std::optional<std::int32_t> alim;
  std::optional<std::uint16_t> alim_reg;
  bool no_blend = false;
  bool wrist_joint = false;
  bool mrot = false;
};

// The one motion with a 16-bit speed.
struct FrcLinearRelativeJRep {
  // Follows FrcLinearRelative, with joint angles replacing configuration and position.
  std::uint32_t sequence_id = 0;
  JointAnglesValue joint_angles;
  SpeedType speed_type = SpeedType::MMSec;
  // Holds at most 65535. A speed of 70000 fits the other motions, but an unchecked conversion to
  // this type would leave 70000 - 65536 = 4464.
  std::uint16_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  std::optional<std::int32_t> alim;
  std::optional<std::uint16_t> alim_reg;
  bool no_blend = false;
  bool wrist_joint = false;
  bool mrot = false;
};

// The joint-angle form of FrcLinearMotion: it keeps coord and the three-state wrist_joint and
// mrot, and its speed has the full 32 bits, unlike FrcLinearRelativeJRep.
struct FrcLinearMotionJRep {
  std::uint32_t sequence_id = 0;
  JointAnglesValue joint_angles;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  // Sits between offsets and alim, the same place as in FrcLinearMotion; since members are in wire
  // order, moving it in one record would make the two differ.
  std::optional<OnOff> coord;
  std::optional<std::int32_t> alim;
  std::optional<std::uint16_t> alim_reg;
  bool no_blend = false;
  std::optional<OnOff> wrist_joint;
  std::optional<OnOff> mrot;
};

// Joint motions have a shorter option list than linear ones: no coord, no alim pair and no
// wrist_joint.
struct FrcJointMotion {
  std::uint32_t sequence_id = 0;
  Configuration configuration;
  Position position;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  bool no_blend = false;
  // An optional OnOff in all four joint records, so OFF can be held apart from absent.
  std::optional<OnOff> mrot;
};

// Member for member the same as FrcJointMotion. The separate type gives it its own variant
// position, 10 instead of 9, and so the name FRC_JointRelative.
struct FrcJointRelative {
  std::uint32_t sequence_id = 0;
  Configuration configuration;
  Position position;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  bool no_blend = false;
  std::optional<OnOff> mrot;
};

// FrcJointMotion with joint_angles as the target; the options are the same.
struct FrcJointMotionJRep {
  std::uint32_t sequence_id = 0;
  JointAnglesValue joint_angles;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  bool no_blend = false;
  std::optional<OnOff> mrot;
};

// Same members as FrcJointMotionJRep, so mixing up the two types is not caught by any member
// access; only the type, and the variant position that follows from it, tells them apart.
struct FrcJointRelativeJRep {
  std::uint32_t sequence_id = 0;
  JointAnglesValue joint_angles;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  bool no_blend = false;
  std::optional<OnOff> mrot;
};

// Carries two Cartesian points, each with its own configuration, since one posture need not suit
// both. Unlike FrcLinearMotion, it stores wrist_joint and mrot as plain flags.
struct FrcCircularMotion {
  std::uint32_t sequence_id = 0;
  Configuration configuration;
  Position position;
  // The via pair follows the main pair and has the same types, so positional initialization in the
  // wrong order would compile and silently swap the points.
  Configuration via_configuration;
  Position via_position;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  bool no_blend = false;
  bool wrist_joint = false;
  bool mrot = false;
};

// Repeats the members of FrcCircularMotion exactly; a change to one layout usually has to be
// weighed for the other, as no common base keeps them in step.
struct FrcCircularRelative {
  std::uint32_t sequence_id = 0;
  Configuration configuration;
  Position position;
  Configuration via_configuration;
  Position via_position;
  SpeedType speed_type = SpeedType::MMSec;
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  std::uint8_t term_value = 0;
  std::optional<std::uint8_t> accel_override;
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  bool no_blend = false;
  bool wrist_joint = false;
  bool mrot = false;
};

// All instruction responses carry the same two numbers; the tag keeps the types apart.
template <class Tag>
struct InstructionReply {
  // Tag is never used in the body, yet each instantiation is a distinct type. Without it the
  // sixteen replies would be one type, and neither separate ClassOf specializations nor lookup by
  // type in the variant would work.
  std::uint32_t error_id = 0;
  // Returned by instruction_sequence_id for any alternative, so the caller need not know which
  // instruction was answered.
  std::uint32_t sequence_id = 0;
};
using FrcWaitDINResponse = InstructionReply<FrcWaitDIN>;
using FrcSetUFrameResponse = InstructionReply<FrcSetUFrame>;
using FrcSetUToolResponse = InstructionReply<FrcSetUTool>;
using FrcWaitTimeResponse = InstructionReply<FrcWaitTime>;
using FrcSetPayLoadResponse = InstructionReply<FrcSetPayLoad>;
using FrcCallResponse = InstructionReply<FrcCall>;
using FrcLinearMotionResponse = InstructionReply<FrcLinearMotion>;
using FrcLinearRelativeResponse = InstructionReply<FrcLinearRelative>;
using FrcLinearRelativeJRepResponse = InstructionReply<FrcLinearRelativeJRep>;
using FrcJointMotionResponse = InstructionReply<FrcJointMotion>;
using FrcJointRelativeResponse = InstructionReply<FrcJointRelative>;
using FrcCircularMotionResponse = InstructionReply<FrcCircularMotion>;
using FrcCircularRelativeResponse = InstructionReply<FrcCircularRelative>;
using FrcJointMotionJRepResponse = InstructionReply<FrcJointMotionJRep>;
using FrcJointRelativeJRepResponse = InstructionReply<FrcJointRelativeJRep>;
using FrcLinearMotionJRepResponse = InstructionReply<FrcLinearMotionJRep>;

// The family order is the protocol's, not alphabetical: the JRep joint and
// linear motions were added after the circular ones.
using Instruction =
    std::variant<FrcWaitDIN, FrcSetUFrame, FrcSetUTool, FrcWaitTime, FrcSetPayLoad, FrcCall, FrcLinearMotion,
                 FrcLinearRelative, FrcLinearRelativeJRep, FrcJointMotion, FrcJointRelative, FrcCircularMotion,
                 FrcCircularRelative, FrcJointMotionJRep, FrcJointRelativeJRep, FrcLinearMotionJRep>;
using InstructionResponse =
    std::variant<FrcWaitDINResponse, FrcSetUFrameResponse, FrcSetUToolResponse, FrcWaitTimeResponse,
                 FrcSetPayLoadResponse, FrcCallResponse, FrcLinearMotionResponse, FrcLinearRelativeResponse,
                 FrcLinearRelativeJRepResponse, FrcJointMotionResponse, FrcJointRelativeResponse,
                 FrcCircularMotionResponse, FrcCircularRelativeResponse, FrcJointMotionJRepResponse,
                 FrcJointRelativeJRepResponse, FrcLinearMotionJRepResponse>;
// Expands to sixteen string literals separated by commas, so it fits only inside an initializer or
// argument list. These are the C++ type names, FrcCall rather than FRC_Call, and the size checks
// below do not cover them; edit the list along with the variant.
#define KESTRUNE_INSTRUCTION_VARIANTS                                                                      \
  "FrcWaitDIN", "FrcSetUFrame", "FrcSetUTool", "FrcWaitTime", "FrcSetPayLoad", "FrcCall", "FrcLinearMotion", \
      "FrcLinearRelative", "FrcLinearRelativeJRep", "FrcJointMotion", "FrcJointRelative", "FrcCircularMotion", \
      "FrcCircularRelative", "FrcJointMotionJRep", "FrcJointRelativeJRep", "FrcLinearMotionJRep"
// Entry i names alternative i in both families: FrcCall is at position 5, and entry 5 is FRC_Call.
// std::to_array takes the length from the list, so a forgotten name makes the array shorter and
// trips the check below instead of leaving a null entry.
inline constexpr auto kInstructionNames = std::to_array<const char*>(
    {"FRC_WaitDIN", "FRC_SetUFrame", "FRC_SetUTool", "FRC_WaitTime", "FRC_SetPayLoad", "FRC_Call",
     "FRC_LinearMotion", "FRC_LinearRelative", "FRC_LinearRelativeJRep", "FRC_JointMotion", "FRC_JointRelative",
     "FRC_CircularMotion", "FRC_CircularRelative", "FRC_JointMotionJRep", "FRC_JointRelativeJRep",
     "FRC_LinearMotionJRep"});
// Compares counts only. Two swapped names would still compile and label packets wrongly, so check
// the order by eye when adding an instruction.
static_assert(kInstructionNames.size() == std::variant_size_v<Instruction>);
// Both families are written and read with the one name table, so a request without a matching
// reply, or the reverse, must not compile.
static_assert(std::variant_size_v<InstructionResponse> == std::variant_size_v<Instruction>);

// These lines only declare spec(); each one used needs a single definition in a .cpp file, or
// linking fails.
KESTRUNE_CLASS(FrcWaitDINClass, FrcWaitDIN)
KESTRUNE_CLASS(FrcWaitDINResponseClass, FrcWaitDINResponse)
KESTRUNE_CLASS(FrcSetUFrameClass, FrcSetUFrame)
KESTRUNE_CLASS(FrcSetUFrameResponseClass, FrcSetUFrameResponse)
KESTRUNE_CLASS(FrcSetUToolClass, FrcSetUTool)
KESTRUNE_CLASS(FrcSetUToolResponseClass, FrcSetUToolResponse)
KESTRUNE_CLASS(FrcWaitTimeClass, FrcWaitTime)
KESTRUNE_CLASS(FrcWaitTimeResponseClass, FrcWaitTimeResponse)
KESTRUNE_CLASS(FrcSetPayLoadClass, FrcSetPayLoad)
KESTRUNE_CLASS(FrcSetPayLoadResponseClass, FrcSetPayLoadResponse)
KESTRUNE_CLASS(FrcCallClass, FrcCall)
KESTRUNE_CLASS(FrcCallResponseClass, FrcCallResponse)
KESTRUNE_CLASS(FrcLinearMotionClass, FrcLinearMotion)
KESTRUNE_CLASS(FrcLinearMotionResponseClass, FrcLinearMotionResponse)
KESTRUNE_CLASS(FrcLinearRelativeClass, FrcLinearRelative)
KESTRUNE_CLASS(FrcLinearRelativeResponseClass, FrcLinearRelativeResponse)
KESTRUNE_CLASS(FrcLinearRelativeJRepClass, FrcLinearRelativeJRep)
KESTRUNE_CLASS(FrcLinearRelativeJRepResponseClass, FrcLinearRelativeJRepResponse)
KESTRUNE_CLASS(FrcJointMotionClass, FrcJointMotion)
KESTRUNE_CLASS(FrcJointMotionResponseClass, FrcJointMotionResponse)
KESTRUNE_CLASS(FrcJointRelativeClass, FrcJointRelative)
KESTRUNE_CLASS(FrcJointRelativeResponseClass, FrcJointRelativeResponse)
KESTRUNE_CLASS(FrcCircularMotionClass, FrcCircularMotion)
KESTRUNE_CLASS(FrcCircularMotionResponseClass, FrcCircularMotionResponse)
KESTRUNE_CLASS(FrcCircularRelativeClass, FrcCircularRelative)
KESTRUNE_CLASS(FrcCircularRelativeResponseClass, FrcCircularRelativeResponse)
KESTRUNE_CLASS(FrcJointMotionJRepClass, FrcJointMotionJRep)
KESTRUNE_CLASS(FrcJointMotionJRepResponseClass, FrcJointMotionJRepResponse)
KESTRUNE_CLASS(FrcJointRelativeJRepClass, FrcJointRelativeJRep)
KESTRUNE_CLASS(FrcJointRelativeJRepResponseClass, FrcJointRelativeJRepResponse)
KESTRUNE_CLASS(FrcLinearMotionJRepClass, FrcLinearMotionJRep)
KESTRUNE_CLASS(FrcLinearMotionJRepResponseClass, FrcLinearMotionJRepResponse)

// Registers the 32 classes into `rmi`, each instruction followed by its response.
int add_instruction_classes(PyObject* m);

}  // namespace kestrune::rmi

namespace kestrune::py {
// ClassOf belongs to kestrune::py, so the namespace is reopened here. The reply aliases can each
// have a specialization only because their tags make them different types.
KESTRUNE_CLASS_OF(rmi::FrcWaitDIN, rmi::FrcWaitDINClass)
KESTRUNE_CLASS_OF(rmi::FrcWaitDINResponse, rmi::FrcWaitDINResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUFrame, rmi::FrcSetUFrameClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUFrameResponse, rmi::FrcSetUFrameResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUTool, rmi::FrcSetUToolClass)
KESTRUNE_CLASS_OF(rmi::FrcSetUToolResponse, rmi::FrcSetUToolResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcWaitTime, rmi::FrcWaitTimeClass)
KESTRUNE_CLASS_OF(rmi::FrcWaitTimeResponse, rmi::FrcWaitTimeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcSetPayLoad, rmi::FrcSetPayLoadClass)
KESTRUNE_CLASS_OF(rmi::FrcSetPayLoadResponse, rmi::FrcSetPayLoadResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcCall, rmi::FrcCallClass)
KESTRUNE_CLASS_OF(rmi::FrcCallResponse, rmi::FrcCallResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotion, rmi::FrcLinearMotionClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotionResponse, rmi::FrcLinearMotionResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelative, rmi::FrcLinearRelativeClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelativeResponse, rmi::FrcLinearRelativeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelativeJRep, rmi::FrcLinearRelativeJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearRelativeJRepResponse, rmi::FrcLinearRelativeJRepResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotion, rmi::FrcJointMotionClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotionResponse, rmi::FrcJointMotionResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelative, rmi::FrcJointRelativeClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelativeResponse, rmi::FrcJointRelativeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularMotion, rmi::FrcCircularMotionClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularMotionResponse, rmi::FrcCircularMotionResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularRelative, rmi::FrcCircularRelativeClass)
KESTRUNE_CLASS_OF(rmi::FrcCircularRelativeResponse, rmi::FrcCircularRelativeResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotionJRep, rmi::FrcJointMotionJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcJointMotionJRepResponse, rmi::FrcJointMotionJRepResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelativeJRep, rmi::FrcJointRelativeJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcJointRelativeJRepResponse, rmi::FrcJointRelativeJRepResponseClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotionJRep, rmi::FrcLinearMotionJRepClass)
KESTRUNE_CLASS_OF(rmi::FrcLinearMotionJRepResponse, rmi::FrcLinearMotionJRepResponseClass)
}  // namespace kestrune::py
