/*
 * Builds the Python class specs of the instruction packets from compile-time descriptors. A
 * request descriptor lists its constructor parameters as pairs of a name and a member pointer,
 * with the motions putting theirs together from shared blocks, while one template describes the
 * responses. A macro then defines spec() for a request class and its response class by handing the
 * descriptors to Packet. The table in instruction_classes() collects those functions, and its
 * order is what the registration follows.
 */
#include "rmi/instructions_py.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include "py/module.hpp"
#include "rmi/packet_py.hpp"

namespace kestrune::rmi {

namespace {

// Parameter lists are assembled from the blocks that the classes share.
using blocks::Cat;

// ---------------------------------------------------------------- parameter blocks

template <class V>
using CartesianParams = Params<Param<"configuration", &V::configuration>, Param<"position", &V::position>>;
// Only the circular motions take this block. V needs both members, or the member pointers fail to
// compile.
template <class V>
using ViaParams = Params<Param<"via_configuration", &V::via_configuration>, Param<"via_position", &V::via_position>>;
template <class V>
using JointParams = Params<Param<"joint_angles", &V::joint_angles>>;
// Shared tail of the motion parameter lists. A record member that no block names, such as the
// `lcb` of FrcLinearMotion, is not a constructor parameter.
template <class V>
using MotionParams = Params<Param<"speed_type", &V::speed_type>, Param<"speed", &V::speed>,
                            Param<"term_type", &V::term_type>, Param<"term_value", &V::term_value>>;

// ---------------------------------------------------------------- descriptors

template <class Rec, Lit Name, class ParamsT>
struct RequestDesc {
  using Cls = typename py::ClassOf<Rec>::type;
  using Value = Rec;
  // Name is a template parameter object with static storage, so the pointer into it stays valid
  // for the whole run.
  static constexpr const char* name = Name.s;
  static constexpr const char* doc = "";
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
  using route = InstructionResponseRoute;
  using Counterpart = typename py::ClassOf<Request>::type;
};

using FrcWaitDINDesc =
    RequestDesc<FrcWaitDIN, "FrcWaitDIN",
                Params<Param<"port_number", &FrcWaitDIN::port_number>, Param<"port_value", &FrcWaitDIN::port_value>>>;
using FrcSetUFrameDesc =
    RequestDesc<FrcSetUFrame, "FrcSetUFrame", Params<Param<"frame_number", &FrcSetUFrame::frame_number>>>;
using FrcSetUToolDesc =
    RequestDesc<FrcSetUTool, "FrcSetUTool", Params<Param<"tool_number", &FrcSetUTool::tool_number>>>;
using FrcWaitTimeDesc = RequestDesc<FrcWaitTime, "FrcWaitTime", Params<Param<"time", &FrcWaitTime::time>>>;
using FrcSetPayLoadDesc =
    RequestDesc<FrcSetPayLoad, "FrcSetPayLoad", Params<Param<"schedule_number", &FrcSetPayLoad::schedule_number>>>;
using FrcCallDesc = RequestDesc<FrcCall, "FrcCall", Params<Param<"program_name", &FrcCall::program_name>>>;

// The order of the blocks is the order of the parameters: configuration, position, speed_type,
// speed, term_type, term_value.
template <class V, Lit Name>
using CartesianDesc = RequestDesc<V, Name, Cat<CartesianParams<V>, MotionParams<V>>>;
template <class V, Lit Name>
using JRepDesc = RequestDesc<V, Name, Cat<JointParams<V>, MotionParams<V>>>;
// Gives eight parameters, with via_configuration and via_position in third and fourth place, ahead
// of the speed.
template <class V, Lit Name>
using CircularDesc = RequestDesc<V, Name, Cat<CartesianParams<V>, ViaParams<V>, MotionParams<V>>>;

using FrcLinearMotionDesc = CartesianDesc<FrcLinearMotion, "FrcLinearMotion">;
using FrcLinearRelativeDesc = CartesianDesc<FrcLinearRelative, "FrcLinearRelative">;

// Inherits name, params and route from the common descriptor and adds only its own construct().
// The struct's name must keep the form X##Desc, because the macro below finds it that way.
struct FrcLinearRelativeJRepDesc : JRepDesc<FrcLinearRelativeJRep, "FrcLinearRelativeJRep"> {
  // This one motion's constructor forces the termination value into 1..100;
  // its setter, like every other, stores what it is given.
  static std::optional<Value> construct(PyObject** a) {
    // The braces value-initialize the record, so members outside the parameter list do not start
    // out indeterminate.
    Value v{};
    // A failed conversion leaves here, before the clamp can work on a partly filled record.
    if (!py::ParamList<Value, params>::fill(a, v)) return std::nullopt;
    // 0 becomes 1, 150 becomes 100 and 55 stays. The explicit template argument is needed because
    // the int literals would otherwise clash with the member's type in deduction.
    v.term_value = std::clamp<std::uint8_t>(v.term_value, 1, 100);
    return v;
  }
};

using FrcLinearMotionJRepDesc = JRepDesc<FrcLinearMotionJRep, "FrcLinearMotionJRep">;
using FrcJointMotionDesc = CartesianDesc<FrcJointMotion, "FrcJointMotion">;
using FrcJointRelativeDesc = CartesianDesc<FrcJointRelative, "FrcJointRelative">;
using FrcJointMotionJRepDesc = JRepDesc<FrcJointMotionJRep, "FrcJointMotionJRep">;
using FrcJointRelativeJRepDesc = JRepDesc<FrcJointRelativeJRep, "FrcJointRelativeJRep">;
using FrcCircularMotionDesc = CircularDesc<FrcCircularMotion, "FrcCircularMotion">;
using FrcCircularRelativeDesc = CircularDesc<FrcCircularRelative, "FrcCircularRelative">;

}  // namespace

// For X = FrcCall this defines FrcCallClass::spec() from FrcCallDesc, and
// FrcCallResponseClass::spec() from ReplyDesc with the name "FrcCallResponse", joined from two
// adjacent literals. Only the request needs a hand-written descriptor.
#define KESTRUNE_INSTRUCTION_SPECS(X)                                                       \
  const py::ClassSpec& X##Class::spec() { return Packet<X##Desc>::spec(); }                 \
  const py::ClassSpec& X##ResponseClass::spec() {                                            \
    return Packet<ReplyDesc<X, #X "Response">>::spec();                                      \
  }

// The order of these lines has no effect, as they only define functions. A new instruction needs a
// line here and two entries in the table below: without the line the table's references do not
// link, and without the entries the classes build but are left out of the registration.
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

std::span<const py::SpecFn> instruction_classes() {
  // Descending by class name, each request directly followed by its response.
  static constexpr py::SpecFn kClasses[] = {
      &FrcWaitTimeClass::spec,
      &FrcWaitTimeResponseClass::spec,
      &FrcWaitDINClass::spec,
      &FrcWaitDINResponseClass::spec,
      &FrcSetUToolClass::spec,
      &FrcSetUToolResponseClass::spec,
      &FrcSetUFrameClass::spec,
      &FrcSetUFrameResponseClass::spec,
      &FrcSetPayLoadClass::spec,
      &FrcSetPayLoadResponseClass::spec,
      &FrcLinearRelativeJRepClass::spec,
      &FrcLinearRelativeJRepResponseClass::spec,
      &FrcLinearRelativeClass::spec,
      &FrcLinearRelativeResponseClass::spec,
      &FrcLinearMotionJRepClass::spec,
      &FrcLinearMotionJRepResponseClass::spec,
      &FrcLinearMotionClass::spec,
      &FrcLinearMotionResponseClass::spec,
      &FrcJointRelativeJRepClass::spec,
      &FrcJointRelativeJRepResponseClass::spec,
      &FrcJointRelativeClass::spec,
      &FrcJointRelativeResponseClass::spec,
      &FrcJointMotionJRepClass::spec,
      &FrcJointMotionJRepResponseClass::spec,
      &FrcJointMotionClass::spec,
      &FrcJointMotionResponseClass::spec,
      &FrcCircularRelativeClass::spec,
      &FrcCircularRelativeResponseClass::spec,
      &FrcCircularMotionClass::spec,
      &FrcCircularMotionResponseClass::spec,
      &FrcCallClass::spec,
      &FrcCallResponseClass::spec,
  };
  // The span refers to the table, which must therefore be static to outlive the call.
  return kClasses;
}

}  // namespace kestrune::rmi
