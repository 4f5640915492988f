// Instruction packets: request and response records, the family member lists
// and the field tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>

#include "joints.hpp"
#include "rmi/records/fields.hpp"
#include "rmi/records/values.hpp"

namespace kestrune::rmi {

// Every request starts with the sequence number that the driver writes into
// its own copy at send time; Python never sees it.  Members are in wire order.

struct FrcWaitDIN {
  std::uint32_t sequence_id = 0;
  // 32 bits wide, while the port numbers of FrcReadDIN and FrcWriteDOUT are 16, so copying from
  // here to those can lose the upper half.
  std::uint32_t port_number = 0;
  OnOff port_value = OnOff::ON;
};

struct FrcSetUFrame {
  std::uint32_t sequence_id = 0;
  std::uint8_t frame_number = 0;
};

struct FrcSetUTool {
  std::uint32_t sequence_id = 0;
  std::uint8_t tool_number = 0;
};

struct FrcWaitTime {
  std::uint32_t sequence_id = 0;
  float time = 0;
};

struct FrcSetPayLoad {
  std::uint32_t sequence_id = 0;
  std::uint8_t schedule_number = 0;
};

struct FrcCall {
  std::uint32_t sequence_id = 0;
  // An empty name is still a value: the ProgramName key is written with an empty string, not left
  // out.
  std::string program_name;
};

// Motion records.  The option members differ per class: a bool is a flag
// written "ON" or left out; an optional OnOff without attribute is a key
// the controller knows but that nothing in Python sets.

struct FrcLinearMotion {
  std::uint32_t sequence_id = 0;
  Configuration configuration;
  Position position;
  // The default is the same in all the motion records, joint moves included, so a move meant for
  // another speed type has to set it.
  SpeedType speed_type = SpeedType::MMSec;
  // A whole number: a speed of 12.5 would be cut to 12 on conversion.
  std::uint32_t speed = 0;
  TermType term_type = TermType::FINE;
  // Not tied to term_type: it is a plain member, so TermValue 0 is written beside FINE as well.
  std::uint8_t term_value = 0;
  // Goes out under the key ACC, and just when set, which keeps an unset override distinct from 0.
  std::optional<std::uint8_t> accel_override;
  // Flattened: the block's own keys land beside SpeedType and the rest, with no enclosing key, so
  // they must not clash with the motion's keys.
  std::optional<LocalConditionBlock> lcb;
  OffsetRegisterNumbers offsets;
  // Optional rather than a flag, and its table row keeps the default ReadWrite access, so unlike
  // wrist_joint and mrot below it can be set from Python, and a set value is written whichever it
  // is.
  std::optional<OnOff> coord;
  // alim and alim_reg are separate optionals; the record does not stop both from being set, in
  // which case both keys are written.
  std::optional<std::int32_t> alim;
  std::optional<std::uint16_t> alim_reg;
  bool no_blend = false;
  // Same name as the flag in FrcLinearRelative but another type, matched by WristHidden instead of
  // WristMrotFlags; changing the type here means changing the block too.
  std::optional<OnOff> wrist_joint;
  std::optional<OnOff> mrot;
};

// Has no coord member, so its table comes from LinearRelativeFields, which leaves the Coord block
// out; here wrist_joint and mrot are flags open to Python.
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
  std::optional<std::int32_t> alim;
  std::optional<std::uint16_t> alim_reg;
  bool no_blend = false;
  bool wrist_joint = false;
  bool mrot = false;
};

// The one motion with a 16-bit speed.
struct FrcLinearRelativeJRep {
  std::uint32_t sequence_id = 0;
  // Takes the place of both configuration and position; JointTarget writes it under the single key
  // JointAngle.
  JointAnglesValue joint_angles;
  SpeedType speed_type = SpeedType::MMSec;
  // The highest value is 65535; a 70000 taken from one of the 32-bit records would wrap to 4464
  // (70000 - 65536).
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

// Differs from FrcLinearMotion just in the target, and both tables come from LinearMotionFields
// with another Target argument. It stands last in the Instruction variant, at index 15, not beside
// its Cartesian twin.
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
  std::optional<OnOff> coord;
  std::optional<std::int32_t> alim;
  std::optional<std::uint16_t> alim_reg;
  bool no_blend = false;
  std::optional<OnOff> wrist_joint;
  std::optional<OnOff> mrot;
};

// No coord, alim, alim_reg or wrist_joint: JointFields has no rows for them, so adding such a
// member here alone would not put it on the wire.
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
  std::optional<OnOff> mrot;
};

// Member for member the same as FrcJointMotion; the type is what separates them, giving index 10
// and FRC_JointRelative instead of index 9 and FRC_JointMotion.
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

// Holds two poses: configuration and position first, the via pose after them, which is also the
// order CircularFields writes. Mixing them up still compiles, since both pairs have the same
// types.
struct FrcCircularMotion {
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
  // Comes before the sequence number, in the reply's table as well; a request has SequenceID as
  // its first key.
  std::uint32_t error_id = 0;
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
// Serves requests and replies alike, as both families use one order. No assertion checks this
// list, so a new instruction has to be added here, to both variants and to kInstructionNames at
// the same position.
#define KESTRUNE_INSTRUCTION_VARIANTS                                                                      \
  "FrcWaitDIN", "FrcSetUFrame", "FrcSetUTool", "FrcWaitTime", "FrcSetPayLoad", "FrcCall", "FrcLinearMotion", \
      "FrcLinearRelative", "FrcLinearRelativeJRep", "FrcJointMotion", "FrcJointRelative", "FrcCircularMotion", \
      "FrcCircularRelative", "FrcJointMotionJRep", "FrcJointRelativeJRep", "FrcLinearMotionJRep"
// Looked up by variant index for sent and received instructions: index 8 gives
// FRC_LinearRelativeJRep in either direction.
inline constexpr auto kInstructionNames = std::to_array<const char*>(
    {"FRC_WaitDIN", "FRC_SetUFrame", "FRC_SetUTool", "FRC_WaitTime", "FRC_SetPayLoad", "FRC_Call",
     "FRC_LinearMotion", "FRC_LinearRelative", "FRC_LinearRelativeJRep", "FRC_JointMotion", "FRC_JointRelative",
     "FRC_CircularMotion", "FRC_CircularRelative", "FRC_JointMotionJRep", "FRC_JointRelativeJRep",
     "FRC_LinearMotionJRep"});
static_assert(kInstructionNames.size() == std::variant_size_v<Instruction>);
// Needed because the replies have no name array of their own: a reply family longer than the
// request family would index past the end of kInstructionNames.
static_assert(std::variant_size_v<InstructionResponse> == std::variant_size_v<Instruction>);

// The controller error code and the sequence number of an instruction response.
std::uint32_t instruction_error_id(const InstructionResponse& r) noexcept;
// Commands have no counterpart, because their replies carry no sequence number.
std::uint32_t instruction_sequence_id(const InstructionResponse& r) noexcept;

// ---------------------------------------------------------------- field tables

// Field lists are assembled from the blocks that the records share.
namespace blocks {

// Joins row lists left to right, and that order becomes the key order in the JSON. The
// std::tuple_cat call sits inside decltype, so it is never run and yields just a type; for
// FrcSetUFrame the rows are SequenceID, then FrameNumber.
template <class... Ts>
using Cat = decltype(std::tuple_cat(std::declval<Ts>()...));

// Access::None keeps the number away from Python while Wire::Plain still writes its key. Every
// request table puts this block first, so each request must name the member sequence_id.
template <class V>
using Seq = Fields<Field<"sequence_id", &V::sequence_id, "SequenceID", Wire::Plain, Access::None>>;

template <class V>
using CartesianTarget =
    Fields<Field<"configuration", &V::configuration, "Configuration">, Field<"position", &V::position, "Position">>;
template <class V>
using ViaPoint = Fields<Field<"via_configuration", &V::via_configuration, "ViaConfiguration">,
                        Field<"via_position", &V::via_position, "ViaPosition">>;
template <class V>
using JointTarget = Fields<Field<"joint_angles", &V::joint_angles, "JointAngle">>;

// Speed, termination and the modifiers every motion carries.  The offset
// registers have no Python face but keep their place in the key order.
template <class V>
using MotionBody = Fields<Field<"speed_type", &V::speed_type, "SpeedType">, Field<"speed", &V::speed, "Speed">,
                          Field<"term_type", &V::term_type, "TermType">,
                          Field<"term_value", &V::term_value, "TermValue">,
                          Field<"accel_override", &V::accel_override, "ACC">,
                          Field<"lcb", &V::lcb, "", Wire::Flatten>,
                          Field<"offsets", &V::offsets, "", Wire::Flatten, Access::None>>;

template <class V>
using Coord = Fields<Field<"coord", &V::coord, "Coord">>;
// For the four linear records; the joint and circular ones have no such members, so the block
// would not compile for them.
template <class V>
using Limits = Fields<Field<"alim", &V::alim, "ALIM">, Field<"alim_reg", &V::alim_reg, "ALIMREG">>;

// Option flags: their setters report the value as "on".
template <class V>
using NoBlend = Fields<Field<"no_blend", &V::no_blend, "NoBlend", Wire::Flag, Access::ReadWrite, "on">>;
// Needs bool members, since Wire::Flag writes "ON" or nothing; the optional OnOff members of the
// same names go through the two hidden blocks below.
template <class V>
using WristMrotFlags = Fields<Field<"wrist_joint", &V::wrist_joint, "WristJoint", Wire::Flag, Access::ReadWrite, "on">,
                              Field<"mrot", &V::mrot, "MROT", Wire::Flag, Access::ReadWrite, "on">>;
template <class V>
using WristHidden = Fields<Field<"wrist_joint", &V::wrist_joint, "WristJoint", Wire::Plain, Access::None>>;
// Separate from WristHidden because the joint motions have mrot but no wrist_joint.
template <class V>
using MrotHidden = Fields<Field<"mrot", &V::mrot, "MROT", Wire::Plain, Access::None>>;

// For FrcLinearMotion this gives 1 + 2 + 7 + 1 + 2 + 1 + 1 + 1 = 16 rows, one for each of its 16
// members; a JointTarget makes it 15. A member added without a row still compiles but has no key
// in the table.
template <class V, class Target>
using LinearMotionFields =
    Cat<Seq<V>, Target, MotionBody<V>, Coord<V>, Limits<V>, NoBlend<V>, WristHidden<V>, MrotHidden<V>>;
template <class V, class Target>
using LinearRelativeFields = Cat<Seq<V>, Target, MotionBody<V>, Limits<V>, NoBlend<V>, WristMrotFlags<V>>;
template <class V, class Target>
using JointFields = Cat<Seq<V>, Target, MotionBody<V>, NoBlend<V>, MrotHidden<V>>;
// Takes no Target argument, as both circular records are Cartesian; 1 + 2 + 2 + 7 + 1 + 2 makes 15
// rows.
template <class V>
using CircularFields = Cat<Seq<V>, CartesianTarget<V>, ViaPoint<V>, MotionBody<V>, NoBlend<V>, WristMrotFlags<V>>;

}  // namespace blocks

// One table from blocks: RecordFields<Rec>::type = Table.
#define KESTRUNE_RMI_BLOCK_FIELDS(Rec, ...) \
  template <>                               \
  struct RecordFields<Rec> {                \
    using V = Rec;                          \
    using type = __VA_ARGS__;               \
  };

// V in these arguments resolves to the alias inside the generated struct, so it means the record
// named first. A request left out of this run has RecordFields declared but not defined, and code
// that asks for its table will not compile.
KESTRUNE_RMI_BLOCK_FIELDS(FrcWaitDIN,
                          blocks::Cat<blocks::Seq<V>, Fields<Field<"port_number", &V::port_number, "PortNumber">,
                                                             Field<"port_value", &V::port_value, "PortValue">>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcSetUFrame,
                          blocks::Cat<blocks::Seq<V>, Fields<Field<"frame_number", &V::frame_number, "FrameNumber">>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcSetUTool,
                          blocks::Cat<blocks::Seq<V>, Fields<Field<"tool_number", &V::tool_number, "ToolNumber">>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcWaitTime, blocks::Cat<blocks::Seq<V>, Fields<Field<"time", &V::time, "Time">>>)
KESTRUNE_RMI_BLOCK_FIELDS(
    FrcSetPayLoad,
    blocks::Cat<blocks::Seq<V>, Fields<Field<"schedule_number", &V::schedule_number, "ScheduleNumber">>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcCall,
                          blocks::Cat<blocks::Seq<V>, Fields<Field<"program_name", &V::program_name, "ProgramName">>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcLinearMotion, blocks::LinearMotionFields<V, blocks::CartesianTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcLinearRelative, blocks::LinearRelativeFields<V, blocks::CartesianTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcLinearRelativeJRep, blocks::LinearRelativeFields<V, blocks::JointTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcLinearMotionJRep, blocks::LinearMotionFields<V, blocks::JointTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcJointMotion, blocks::JointFields<V, blocks::CartesianTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcJointRelative, blocks::JointFields<V, blocks::CartesianTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcJointMotionJRep, blocks::JointFields<V, blocks::JointTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcJointRelativeJRep, blocks::JointFields<V, blocks::JointTarget<V>>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcCircularMotion, blocks::CircularFields<V>)
KESTRUNE_RMI_BLOCK_FIELDS(FrcCircularRelative, blocks::CircularFields<V>)
#undef KESTRUNE_RMI_BLOCK_FIELDS

// The shape of every instruction response.
template <class Tag>
struct RecordFields<InstructionReply<Tag>> {
  using V = InstructionReply<Tag>;
  using type = Fields<Field<"error_id", &V::error_id, "ErrorID">, Field<"sequence_id", &V::sequence_id, "SequenceID">>;
};

}  // namespace kestrune::rmi
