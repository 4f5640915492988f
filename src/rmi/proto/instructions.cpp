#include "rmi/proto/instructions.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "py/module.hpp"
#include "rmi/codec.hpp"
#include "rmi/packet.hpp"

namespace kestrune::rmi {

namespace {

using py::Access;
using py::Field;
using py::Fields;
using py::Lit;
using py::Param;
using py::Params;
using py::Wire;

// Field and parameter lists are assembled from the blocks that the classes share.
template <class... Ts>
using Cat = decltype(std::tuple_cat(std::declval<Ts>()...));

// ---------------------------------------------------------------- field blocks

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
template <class V>
using Limits = Fields<Field<"alim", &V::alim, "ALIM">, Field<"alim_reg", &V::alim_reg, "ALIMREG">>;

// Option flags: their setters report the value as "on".
template <class V>
using NoBlend = Fields<Field<"no_blend", &V::no_blend, "NoBlend", Wire::Flag, Access::ReadWrite, "on">>;
template <class V>
using WristMrotFlags = Fields<Field<"wrist_joint", &V::wrist_joint, "WristJoint", Wire::Flag, Access::ReadWrite, "on">,
                              Field<"mrot", &V::mrot, "MROT", Wire::Flag, Access::ReadWrite, "on">>;
template <class V>
using WristHidden = Fields<Field<"wrist_joint", &V::wrist_joint, "WristJoint", Wire::Plain, Access::None>>;
template <class V>
using MrotHidden = Fields<Field<"mrot", &V::mrot, "MROT", Wire::Plain, Access::None>>;

template <class V, class Target>
using LinearMotionFields =
    Cat<Seq<V>, Target, MotionBody<V>, Coord<V>, Limits<V>, NoBlend<V>, WristHidden<V>, MrotHidden<V>>;
template <class V, class Target>
using LinearRelativeFields = Cat<Seq<V>, Target, MotionBody<V>, Limits<V>, NoBlend<V>, WristMrotFlags<V>>;
template <class V, class Target>
using JointFields = Cat<Seq<V>, Target, MotionBody<V>, NoBlend<V>, MrotHidden<V>>;
template <class V>
using CircularFields = Cat<Seq<V>, CartesianTarget<V>, ViaPoint<V>, MotionBody<V>, NoBlend<V>, WristMrotFlags<V>>;

// ---------------------------------------------------------------- parameter blocks

template <class V>
using CartesianParams = Params<Param<"configuration", &V::configuration>, Param<"position", &V::position>>;
template <class V>
using ViaParams = Params<Param<"via_configuration", &V::via_configuration>, Param<"via_position", &V::via_position>>;
template <class V>
using JointParams = Params<Param<"joint_angles", &V::joint_angles>>;
template <class V>
using MotionParams = Params<Param<"speed_type", &V::speed_type>, Param<"speed", &V::speed>,
                            Param<"term_type", &V::term_type>, Param<"term_value", &V::term_value>>;

// ---------------------------------------------------------------- descriptors

// "Name(p1, p2)\n--\n\n": the class doc is the constructor's signature alone.
template <Lit Name, class Ps>
struct SignatureDoc;
template <Lit Name, class... Ps>
struct SignatureDoc<Name, std::tuple<Ps...>> {
  static constexpr auto text = [] {
    std::array<char, 192> d{};
    std::size_t k = 0;
    auto put = [&](const char* s) {
      while (*s) d[k++] = *s++;
    };
    put(Name.s);
    put("(");
    bool first = true;
    ((put(first ? "" : ", "), put(Ps::name), first = false), ...);
    put(")\n--\n\n");
    return d;
  }();
};

template <class Rec, Lit Name, class FieldsT, class ParamsT>
struct RequestDesc {
  using Cls = typename py::ClassOf<Rec>::type;
  using Value = Rec;
  static constexpr const char* name = Name.s;
  static constexpr const char* doc = SignatureDoc<Name, ParamsT>::text.data();
  using fields = FieldsT;
  using params = ParamsT;
  using route = InstructionRoute;
  using Counterpart = typename py::ClassOf<InstructionReply<Rec>>::type;
};

// The shape of every instruction response class.
template <class Request, Lit Name>
struct ReplyDesc {
  using Record = InstructionReply<Request>;
  using Cls = typename py::ClassOf<Record>::type;
  using Value = Record;
  static constexpr const char* name = Name.s;
  static constexpr const char* doc = "";
  using fields = Fields<Field<"error_id", &Record::error_id, "ErrorID">,
                        Field<"sequence_id", &Record::sequence_id, "SequenceID">>;
  using route = InstructionResponseRoute;
  using Counterpart = typename py::ClassOf<Request>::type;
};

using FrcWaitDINDesc =
    RequestDesc<FrcWaitDIN, "FrcWaitDIN",
                Cat<Seq<FrcWaitDIN>, Fields<Field<"port_number", &FrcWaitDIN::port_number, "PortNumber">,
                                            Field<"port_value", &FrcWaitDIN::port_value, "PortValue">>>,
                Params<Param<"port_number", &FrcWaitDIN::port_number>, Param<"port_value", &FrcWaitDIN::port_value>>>;

using FrcSetUFrameDesc =
    RequestDesc<FrcSetUFrame, "FrcSetUFrame",
                Cat<Seq<FrcSetUFrame>, Fields<Field<"frame_number", &FrcSetUFrame::frame_number, "FrameNumber">>>,
                Params<Param<"frame_number", &FrcSetUFrame::frame_number>>>;

using FrcSetUToolDesc =
    RequestDesc<FrcSetUTool, "FrcSetUTool",
                Cat<Seq<FrcSetUTool>, Fields<Field<"tool_number", &FrcSetUTool::tool_number, "ToolNumber">>>,
                Params<Param<"tool_number", &FrcSetUTool::tool_number>>>;

using FrcWaitTimeDesc = RequestDesc<FrcWaitTime, "FrcWaitTime",
                                    Cat<Seq<FrcWaitTime>, Fields<Field<"time", &FrcWaitTime::time, "Time">>>,
                                    Params<Param<"time", &FrcWaitTime::time>>>;

using FrcSetPayLoadDesc = RequestDesc<
    FrcSetPayLoad, "FrcSetPayLoad",
    Cat<Seq<FrcSetPayLoad>, Fields<Field<"schedule_number", &FrcSetPayLoad::schedule_number, "ScheduleNumber">>>,
    Params<Param<"schedule_number", &FrcSetPayLoad::schedule_number>>>;

using FrcCallDesc =
    RequestDesc<FrcCall, "FrcCall", Cat<Seq<FrcCall>, Fields<Field<"program_name", &FrcCall::program_name, "ProgramName">>>,
                Params<Param<"program_name", &FrcCall::program_name>>>;

using FrcLinearMotionDesc =
    RequestDesc<FrcLinearMotion, "FrcLinearMotion",
                LinearMotionFields<FrcLinearMotion, CartesianTarget<FrcLinearMotion>>,
                Cat<CartesianParams<FrcLinearMotion>, MotionParams<FrcLinearMotion>>>;

using FrcLinearRelativeDesc =
    RequestDesc<FrcLinearRelative, "FrcLinearRelative",
                LinearRelativeFields<FrcLinearRelative, CartesianTarget<FrcLinearRelative>>,
                Cat<CartesianParams<FrcLinearRelative>, MotionParams<FrcLinearRelative>>>;

struct FrcLinearRelativeJRepDesc
    : RequestDesc<FrcLinearRelativeJRep, "FrcLinearRelativeJRep",
                  LinearRelativeFields<FrcLinearRelativeJRep, JointTarget<FrcLinearRelativeJRep>>,
                  Cat<JointParams<FrcLinearRelativeJRep>, MotionParams<FrcLinearRelativeJRep>>> {
  // This one motion's constructor forces the termination value into 1..100;
  // its setter, like every other, stores what it is given.
  static std::optional<Value> construct(PyObject** a) {
    Value v{};
    if (!py::ParamList<Value, params>::fill(a, v)) return std::nullopt;
    v.term_value = std::clamp<std::uint8_t>(v.term_value, 1, 100);
    return v;
  }
};

using FrcLinearMotionJRepDesc =
    RequestDesc<FrcLinearMotionJRep, "FrcLinearMotionJRep",
                LinearMotionFields<FrcLinearMotionJRep, JointTarget<FrcLinearMotionJRep>>,
                Cat<JointParams<FrcLinearMotionJRep>, MotionParams<FrcLinearMotionJRep>>>;

template <class V, Lit Name>
using CartesianJointDesc =
    RequestDesc<V, Name, JointFields<V, CartesianTarget<V>>, Cat<CartesianParams<V>, MotionParams<V>>>;
template <class V, Lit Name>
using JRepJointDesc = RequestDesc<V, Name, JointFields<V, JointTarget<V>>, Cat<JointParams<V>, MotionParams<V>>>;
template <class V, Lit Name>
using CircularDesc = RequestDesc<V, Name, CircularFields<V>, Cat<CartesianParams<V>, ViaParams<V>, MotionParams<V>>>;

using FrcJointMotionDesc = CartesianJointDesc<FrcJointMotion, "FrcJointMotion">;
using FrcJointRelativeDesc = CartesianJointDesc<FrcJointRelative, "FrcJointRelative">;
using FrcJointMotionJRepDesc = JRepJointDesc<FrcJointMotionJRep, "FrcJointMotionJRep">;
using FrcJointRelativeJRepDesc = JRepJointDesc<FrcJointRelativeJRep, "FrcJointRelativeJRep">;
using FrcCircularMotionDesc = CircularDesc<FrcCircularMotion, "FrcCircularMotion">;
using FrcCircularRelativeDesc = CircularDesc<FrcCircularRelative, "FrcCircularRelative">;

}  // namespace

#define KESTRUNE_INSTRUCTION_SPECS(X)                                                       \
  const py::ClassSpec& X##Class::spec() { return Packet<X##Desc>::spec(); }                 \
  const py::ClassSpec& X##ResponseClass::spec() {                                            \
    return Packet<ReplyDesc<X, #X "Response">>::spec();                                      \
  }

KESTRUNE_INSTRUCTION_SPECS(FrcWaitDIN)
KESTRUNE_INSTRUCTION_SPECS(FrcSetUFrame)
KESTRUNE_INSTRUCTION_SPECS(FrcSetUTool)
KESTRUNE_INSTRUCTION_SPECS(FrcWaitTime)
KESTRUNE_INSTRUCTION_SPECS(FrcSetPayLoad)
KESTRUNE_INSTRUCTION_SPECS(FrcCall)
KESTRUNE_INSTRUCTION_SPECS(FrcLinearMotion)
KESTRUNE_INSTRUCTION_SPECS(FrcLinearRelative)
KESTRUNE_INSTRUCTION_SPECS(FrcLinearRelativeJRep)
KESTRUNE_INSTRUCTION_SPECS(FrcJointMotion)
KESTRUNE_INSTRUCTION_SPECS(FrcJointRelative)
KESTRUNE_INSTRUCTION_SPECS(FrcCircularMotion)
KESTRUNE_INSTRUCTION_SPECS(FrcCircularRelative)
KESTRUNE_INSTRUCTION_SPECS(FrcJointMotionJRep)
KESTRUNE_INSTRUCTION_SPECS(FrcJointRelativeJRep)
KESTRUNE_INSTRUCTION_SPECS(FrcLinearMotionJRep)
#undef KESTRUNE_INSTRUCTION_SPECS

int add_instruction_classes(PyObject* m) {
  // Descending by class name, each request directly followed by its response.
  for (const py::ClassSpec* s : {
           &FrcWaitTimeClass::spec(),           &FrcWaitTimeResponseClass::spec(),
           &FrcWaitDINClass::spec(),            &FrcWaitDINResponseClass::spec(),
           &FrcSetUToolClass::spec(),           &FrcSetUToolResponseClass::spec(),
           &FrcSetUFrameClass::spec(),          &FrcSetUFrameResponseClass::spec(),
           &FrcSetPayLoadClass::spec(),         &FrcSetPayLoadResponseClass::spec(),
           &FrcLinearRelativeJRepClass::spec(), &FrcLinearRelativeJRepResponseClass::spec(),
           &FrcLinearRelativeClass::spec(),     &FrcLinearRelativeResponseClass::spec(),
           &FrcLinearMotionJRepClass::spec(),   &FrcLinearMotionJRepResponseClass::spec(),
           &FrcLinearMotionClass::spec(),       &FrcLinearMotionResponseClass::spec(),
           &FrcJointRelativeJRepClass::spec(),  &FrcJointRelativeJRepResponseClass::spec(),
           &FrcJointRelativeClass::spec(),      &FrcJointRelativeResponseClass::spec(),
           &FrcJointMotionJRepClass::spec(),    &FrcJointMotionJRepResponseClass::spec(),
           &FrcJointMotionClass::spec(),        &FrcJointMotionResponseClass::spec(),
           &FrcCircularRelativeClass::spec(),   &FrcCircularRelativeResponseClass::spec(),
           &FrcCircularMotionClass::spec(),     &FrcCircularMotionResponseClass::spec(),
           &FrcCallClass::spec(),               &FrcCallResponseClass::spec(),
       }) {
    if (py::add_class(m, *s) < 0) return -1;
  }
  return 0;
}


// ---------------------------------------------------------------- JSON forms

namespace {
using InstructionDescs = DescList<FrcWaitDINDesc, FrcSetUFrameDesc, FrcSetUToolDesc, FrcWaitTimeDesc, FrcSetPayLoadDesc, FrcCallDesc, FrcLinearMotionDesc, FrcLinearRelativeDesc, FrcLinearRelativeJRepDesc, FrcJointMotionDesc, FrcJointRelativeDesc, FrcCircularMotionDesc, FrcCircularRelativeDesc, FrcJointMotionJRepDesc, FrcJointRelativeJRepDesc, FrcLinearMotionJRepDesc>;
using InstructionResponseDescs = DescList<ReplyDesc<FrcWaitDIN, "FrcWaitDINResponse">, ReplyDesc<FrcSetUFrame, "FrcSetUFrameResponse">, ReplyDesc<FrcSetUTool, "FrcSetUToolResponse">, ReplyDesc<FrcWaitTime, "FrcWaitTimeResponse">, ReplyDesc<FrcSetPayLoad, "FrcSetPayLoadResponse">, ReplyDesc<FrcCall, "FrcCallResponse">, ReplyDesc<FrcLinearMotion, "FrcLinearMotionResponse">, ReplyDesc<FrcLinearRelative, "FrcLinearRelativeResponse">, ReplyDesc<FrcLinearRelativeJRep, "FrcLinearRelativeJRepResponse">, ReplyDesc<FrcJointMotion, "FrcJointMotionResponse">, ReplyDesc<FrcJointRelative, "FrcJointRelativeResponse">, ReplyDesc<FrcCircularMotion, "FrcCircularMotionResponse">, ReplyDesc<FrcCircularRelative, "FrcCircularRelativeResponse">, ReplyDesc<FrcJointMotionJRep, "FrcJointMotionJRepResponse">, ReplyDesc<FrcJointRelativeJRep, "FrcJointRelativeJRepResponse">, ReplyDesc<FrcLinearMotionJRep, "FrcLinearMotionJRepResponse">>;
}  // namespace

void write_json(JsonOut& w, const Instruction& v) {
  write_family<true>(w, InstructionDescs{}, "Instruction", kInstructionNames.data(), v);
}
void write_json(JsonOut& w, const InstructionResponse& v) {
  write_family<false>(w, InstructionResponseDescs{}, "Instruction", kInstructionNames.data(), v);
}
bool read_json(json::Value v, InstructionResponse& out) {
  return read_family(v, InstructionResponseDescs{}, "Instruction", kInstructionNames.data(), out);
}

}  // namespace kestrune::rmi
