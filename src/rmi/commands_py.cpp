/*
 * Defines the Python classes of the RMI commands and of their responses. KESTRUNE_COMMAND writes
 * two spec() functions per command: for FrcAbort, one for FrcAbortClass named "FrcAbort" and one
 * for FrcAbortResponseClass named "FrcAbortResponse". Both go through Packet, the command with its
 * constructor parameters and the response through ResponseDesc, whose specialisation adds a
 * joints() method to the joint-angles response. command_classes then lists the spec() functions
 * for registration, so a new command needs both a macro line and two entries in that list.
 */
#include "rmi/commands_py.hpp"

#include "py/module.hpp"
#include "rmi/packet_py.hpp"

namespace kestrune::rmi {

namespace {

// A response: plain, but for the joint-angles one below.
template <class R, class C, Lit Name>
struct ResponseDesc : PlainResponseDesc<R, C, CommandResponseRoute, Name> {};

// joints(format, template): the stored FanucDeg values in the format asked for.
const char* const kJointsParams[] = {"format", "template"};
// Runs parallel to kJointsParams: entry 0 types `format` and entry 1 types `template`.
// response_joints reads a[0] and a[1] in the same order, so the three have to change together.
constexpr const py::Type* kJointsTypes[] = {&py::type_hint<joints::JointFormat>, &py::type_hint<JointTemplateValue>};
// One signature serves both the callable method in kJointAnglesResponseMethods and its typing
// entry in extra_typing, so the parameters Python accepts and those the stubs show come from the
// same place.
constexpr py::Signature kJointsSig{"FrcReadJointAnglesResponse.joints()", kJointsParams, 2, 2, nullptr, 0,
                                   kJointsTypes};

// Converts the stored angles into a new Python value and leaves the response as it was: the lambda
// sees it through a const reference. A nullptr from the lambda means that an argument did not
// convert.
PyObject* response_joints(PyObject* self, PyObject** a) {
  // The arguments are taken under the borrow, so a conflicting writer is reported first.
  return py::with_shared<FrcReadJointAnglesResponseClass>(
      self, [a](const FrcReadJointAnglesResponse& v) -> PyObject* {
        joints::JointFormat format{};
        // `format` is converted before `template`, so when both are unusable the caller hears
        // about `format`. Either failure returns before any angle is converted.
        if (!py::arg(a[0], "format", format)) return nullptr;
        // Named tmpl because `template` is a C++ keyword; the Python-side name appears only as the
        // string given to arg.
        JointTemplateValue tmpl;
        if (!py::arg(a[1], "template", tmpl)) return nullptr;
        // The target format comes first and the source second. The source is fixed at FanucDeg
        // because that is how the response stores its angles, and swapping the two would run the
        // conversion backwards. The axes come from the caller's template, not from the response.
        joints::Array9 out = joints::convert_joint_array(format, joints::JointFormat::FanucDeg, tmpl.axes,
                                                         v.joint_angles.to_array());
        // The converted array is packed into a JointAnglesValue first, the type that the typing
        // entry names as the result, so a change of result type has to be made in both places.
        return py::Conv<JointAnglesValue>::to_py(JointAnglesValue::from_array(out));
      });
}

// The method table ends with a null entry, as Python's method tables do; further methods go before
// it.
const PyMethodDef kJointAnglesResponseMethods[] = {
    py::method<kJointsSig, &response_joints>(),
    {nullptr, nullptr, 0, nullptr},
};

// Partial specialisation chosen by the response class alone, with the command class and name left
// open. The macro therefore needs no special case: its FrcReadJointAngles line picks this version,
// and other responses get the plain one. It must be declared before the macro lines that
// instantiate it. Both versions derive from PlainResponseDesc with the same route, so they differ
// only in the two members added here.
template <class C, Lit Name>
struct ResponseDesc<FrcReadJointAnglesResponseClass, C, Name>
    : PlainResponseDesc<FrcReadJointAnglesResponseClass, C, CommandResponseRoute, Name> {
  // This table makes joints() callable, while extra_typing below only describes it for the stubs.
  // A method added to one needs its entry in the other.
  static constexpr const PyMethodDef* extra_methods = kJointAnglesResponseMethods;
  static constexpr std::array extra_typing{
      py::method_member("joints", py::type_hint<JointAnglesValue>, &kJointsSig,
                        "The joint angles converted from FANUC degrees into `format` for the axes of `template`.")};
};

}  // namespace

// The two classes of command N: the command, constructed from the parameters
// given (none for a bare command), and its response.
#define KESTRUNE_COMMAND(N, ...)                                                                                \
  const py::ClassSpec& N##Class::spec() {                                                                       \
    return Packet<PlainRequestDesc<N##Class, N##ResponseClass, CommandRoute, #N, Params<__VA_ARGS__>>>::spec(); \
  }                                                                                                             \
  const py::ClassSpec& N##ResponseClass::spec() {                                                               \
    return Packet<ResponseDesc<N##ResponseClass, N##Class, #N "Response">>::spec();                             \
  }

// ---------------------------------------------------------------- controller control

KESTRUNE_COMMAND(FrcInitialize,
                 Param<"group_mask", &FrcInitialize::group_mask, "None">,
                 Param<"application", &FrcInitialize::application, "None">,
                 Param<"equipment", &FrcInitialize::equipment, "None">,
                 Param<"rtsa", &FrcInitialize::rtsa, "False">,
                 Param<"palletizing_mode", &FrcInitialize::palletizing_mode, "None">)
KESTRUNE_COMMAND(FrcAbort)
KESTRUNE_COMMAND(FrcPause)
KESTRUNE_COMMAND(FrcContinue)
KESTRUNE_COMMAND(FrcReset)
KESTRUNE_COMMAND(FrcSetOverRide, Param<"value", &FrcSetOverRide::value>)

// ---------------------------------------------------------------- status and errors

KESTRUNE_COMMAND(FrcGetStatus)
KESTRUNE_COMMAND(FrcReadError, Param<"count", &FrcReadError::count, "None">)

// ---------------------------------------------------------------- frame and tool selection

KESTRUNE_COMMAND(FrcSetUFrameUTool,
                 Param<"u_tool_number", &FrcSetUFrameUTool::u_tool_number>,
                 Param<"u_frame_number", &FrcSetUFrameUTool::u_frame_number>,
                 Param<"group", &FrcSetUFrameUTool::group, "None">)
KESTRUNE_COMMAND(FrcGetUFrameUTool, Param<"group", &FrcGetUFrameUTool::group, "None">)

// ---------------------------------------------------------------- frame and tool data

KESTRUNE_COMMAND(FrcReadUFrameData,
                 Param<"frame_number", &FrcReadUFrameData::frame_number>,
                 Param<"group", &FrcReadUFrameData::group, "None">)
KESTRUNE_COMMAND(FrcWriteUFrameData,
                 Param<"frame_number", &FrcWriteUFrameData::frame_number>,
                 Param<"frame", &FrcWriteUFrameData::frame>,
                 Param<"group", &FrcWriteUFrameData::group, "None">)
KESTRUNE_COMMAND(FrcReadUToolData,
                 Param<"frame_number", &FrcReadUToolData::frame_number>,
                 Param<"group", &FrcReadUToolData::group, "None">)
KESTRUNE_COMMAND(FrcWriteUToolData,
                 Param<"tool_number", &FrcWriteUToolData::tool_number>,
                 Param<"frame", &FrcWriteUToolData::frame>,
                 Param<"group", &FrcWriteUToolData::group, "None">)

// ---------------------------------------------------------------- position registers

KESTRUNE_COMMAND(FrcReadPositionRegister,
                 Param<"register_number", &FrcReadPositionRegister::register_number>,
                 Param<"group", &FrcReadPositionRegister::group, "None">)
KESTRUNE_COMMAND(FrcWritePositionRegister,
                 Param<"register_number", &FrcWritePositionRegister::register_number>,
                 Param<"configuration", &FrcWritePositionRegister::congifuration>,
                 Param<"position", &FrcWritePositionRegister::position>,
                 Param<"group", &FrcWritePositionRegister::group, "None">)

// ---------------------------------------------------------------- digital I/O

KESTRUNE_COMMAND(FrcReadDIN, Param<"port_number", &FrcReadDIN::port_number>)
KESTRUNE_COMMAND(FrcWriteDOUT,
                 Param<"port_num", &FrcWriteDOUT::port_number>,
                 Param<"port_val", &FrcWriteDOUT::port_value>)

// ---------------------------------------------------------------- position and speed readout

KESTRUNE_COMMAND(FrcReadCartesianPosition, Param<"group", &FrcReadCartesianPosition::group, "None">)
KESTRUNE_COMMAND(FrcReadJointAngles, Param<"group", &FrcReadJointAngles::group, "None">)
KESTRUNE_COMMAND(FrcReadTCPSpeed)

#undef KESTRUNE_COMMAND

std::span<const py::SpecFn> command_classes() {
  // Descending by command name, each command followed by its response.
  static constexpr py::SpecFn kClasses[] = {
      &FrcWriteUToolDataClass::spec,
      &FrcWriteUToolDataResponseClass::spec,
      &FrcWriteUFrameDataClass::spec,
      &FrcWriteUFrameDataResponseClass::spec,
      &FrcWritePositionRegisterClass::spec,
      &FrcWritePositionRegisterResponseClass::spec,
      &FrcWriteDOUTClass::spec,
      &FrcWriteDOUTResponseClass::spec,
      &FrcSetUFrameUToolClass::spec,
      &FrcSetUFrameUToolResponseClass::spec,
      &FrcSetOverRideClass::spec,
      &FrcSetOverRideResponseClass::spec,
      &FrcResetClass::spec,
      &FrcResetResponseClass::spec,
      &FrcReadUToolDataClass::spec,
      &FrcReadUToolDataResponseClass::spec,
      &FrcReadUFrameDataClass::spec,
      &FrcReadUFrameDataResponseClass::spec,
      &FrcReadTCPSpeedClass::spec,
      &FrcReadTCPSpeedResponseClass::spec,
      &FrcReadPositionRegisterClass::spec,
      &FrcReadPositionRegisterResponseClass::spec,
      &FrcReadJointAnglesClass::spec,
      &FrcReadJointAnglesResponseClass::spec,
      &FrcReadErrorClass::spec,
      &FrcReadErrorResponseClass::spec,
      &FrcReadDINClass::spec,
      &FrcReadDINResponseClass::spec,
      &FrcReadCartesianPositionClass::spec,
      &FrcReadCartesianPositionResponseClass::spec,
      &FrcPauseClass::spec,
      &FrcPauseResponseClass::spec,
      &FrcInitializeClass::spec,
      &FrcInitializeResponseClass::spec,
      &FrcGetUFrameUToolClass::spec,
      &FrcGetUFrameUToolResponseClass::spec,
      &FrcGetStatusClass::spec,
      &FrcGetStatusResponseClass::spec,
      &FrcContinueClass::spec,
      &FrcContinueResponseClass::spec,
      &FrcAbortClass::spec,
      &FrcAbortResponseClass::spec,
  };
  // The span refers to a static array, so it stays valid after the return. The entries are
  // function pointers, so no spec() runs here; py::add_classes takes a span of this type and calls
  // them one by one. It registers in list order and each name is appended to the module's
  // `__all__`, so the order above becomes the order there.
  return kClasses;
}

}  // namespace kestrune::rmi
