/*
 * Describes each command request and response to Packet, which turns the descriptions into Python
 * classes. A descriptor names the binding class, the route through the envelope, the counterpart
 * and, for requests, the constructor parameters; properties come from the record's own field
 * table. One macro then defines spec() for both classes of a command, and add_command_classes
 * collects all the specs and adds them to the module. The only method written by hand is joints(),
 * which converts the angles of a joint reading.
 */
#include "rmi/proto/commands_py.hpp"

#include "py/module.hpp"
#include "rmi/packet.hpp"

namespace kestrune::rmi {

namespace {

// The parts every request and every response descriptor shares.
template <class C, class Other>
struct Request {
  using Cls = C;
  using Value = typename C::Value;
  using V = Value;
  using route = CommandRoute;
  using Counterpart = Other;
  static constexpr const char* doc = "";
};
// Differs from Request in its route, which makes Packet choose the response names of the protocol
// methods. It has no params, so a class built on it gets no tp_new; Python code can obtain one
// through from_response_packet.
template <class C, class Other>
struct Response {
  using Cls = C;
  using Value = typename C::Value;
  using V = Value;
  using route = CommandResponseRoute;
  using Counterpart = Other;
  static constexpr const char* doc = "";
};

// ---------------------------------------------------------------- controller control

struct FrcInitializeDesc : Request<FrcInitializeClass, FrcInitializeResponseClass> {
  // All five parameters have a default, so FrcInitialize() is a complete call. V comes from the
  // base and is the record type, which lets each Param point at the field it fills.
  static constexpr const char* name = "FrcInitialize";
  using params = Params<Param<"group_mask", &V::group_mask, "None">, Param<"application", &V::application, "None">,
                        Param<"equipment", &V::equipment, "None">, Param<"rtsa", &V::rtsa, "False">,
                        Param<"palletizing_mode", &V::palletizing_mode, "None">>;
};
// The two classes are swapped against the request's descriptor, so counterpart_typeinfo leads from
// either one to the other. Keep every pair mirrored like this.
struct FrcInitializeResponseDesc : Response<FrcInitializeResponseClass, FrcInitializeClass> {
  static constexpr const char* name = "FrcInitializeResponse";
};

using FrcAbortDesc = BareRequestDesc<FrcAbortClass, FrcAbortResponseClass, CommandRoute, "FrcAbort">;
using FrcAbortResponseDesc =
    PlainResponseDesc<FrcAbortResponseClass, FrcAbortClass, CommandResponseRoute, "FrcAbortResponse">;

using FrcPauseDesc = BareRequestDesc<FrcPauseClass, FrcPauseResponseClass, CommandRoute, "FrcPause">;
using FrcPauseResponseDesc =
    PlainResponseDesc<FrcPauseResponseClass, FrcPauseClass, CommandResponseRoute, "FrcPauseResponse">;

using FrcContinueDesc = BareRequestDesc<FrcContinueClass, FrcContinueResponseClass, CommandRoute, "FrcContinue">;
using FrcContinueResponseDesc =
    PlainResponseDesc<FrcContinueResponseClass, FrcContinueClass, CommandResponseRoute, "FrcContinueResponse">;

using FrcResetDesc = BareRequestDesc<FrcResetClass, FrcResetResponseClass, CommandRoute, "FrcReset">;
using FrcResetResponseDesc =
    PlainResponseDesc<FrcResetResponseClass, FrcResetClass, CommandResponseRoute, "FrcResetResponse">;

struct FrcSetOverRideDesc : Request<FrcSetOverRideClass, FrcSetOverRideResponseClass> {
  // The single parameter has no default, so a call without a value is refused by the argument
  // parser.
  static constexpr const char* name = "FrcSetOverRide";
  using params = Params<Param<"value", &V::value>>;
};
using FrcSetOverRideResponseDesc =
    PlainResponseDesc<FrcSetOverRideResponseClass, FrcSetOverRideClass, CommandResponseRoute, "FrcSetOverRideResponse">;

// ---------------------------------------------------------------- status and errors

using FrcGetStatusDesc = BareRequestDesc<FrcGetStatusClass, FrcGetStatusResponseClass, CommandRoute, "FrcGetStatus">;
// A descriptor of its own without extra members: the status properties come from the record's
// field table, so a new status field needs no change here.
struct FrcGetStatusResponseDesc : Response<FrcGetStatusResponseClass, FrcGetStatusClass> {
  static constexpr const char* name = "FrcGetStatusResponse";
};

struct FrcReadErrorDesc : Request<FrcReadErrorClass, FrcReadErrorResponseClass> {
  // FrcReadError() leaves count empty, while FrcReadError(3) sets it to 3.
  static constexpr const char* name = "FrcReadError";
  using params = Params<Param<"count", &V::count, "None">>;
};
struct FrcReadErrorResponseDesc : Response<FrcReadErrorResponseClass, FrcReadErrorClass> {
  // The class shows the reported error as data; the rule that it is no failure sits in
  // command_error_id and does not affect the Python properties.
  static constexpr const char* name = "FrcReadErrorResponse";
};

// ---------------------------------------------------------------- frame and tool selection

struct FrcSetUFrameUToolDesc : Request<FrcSetUFrameUToolClass, FrcSetUFrameUToolResponseClass> {
  // The parameter order is part of the Python interface and differs from the field order:
  // FrcSetUFrameUTool(3, 1) stores u_tool_number 3 and u_frame_number 1. Reordering it to match
  // the record would silently swap the two for positional callers.
  static constexpr const char* name = "FrcSetUFrameUTool";
  using params = Params<Param<"u_tool_number", &V::u_tool_number>, Param<"u_frame_number", &V::u_frame_number>,
                        Param<"group", &V::group, "None">>;
};
struct FrcSetUFrameUToolResponseDesc : Response<FrcSetUFrameUToolResponseClass, FrcSetUFrameUToolClass> {
  static constexpr const char* name = "FrcSetUFrameUToolResponse";
};

struct FrcGetUFrameUToolDesc : Request<FrcGetUFrameUToolClass, FrcGetUFrameUToolResponseClass> {
  // With only an optional parameter the call may be empty, yet the class still counts as having a
  // constructor, since params exists.
  static constexpr const char* name = "FrcGetUFrameUTool";
  using params = Params<Param<"group", &V::group, "None">>;
};
struct FrcGetUFrameUToolResponseDesc : Response<FrcGetUFrameUToolResponseClass, FrcGetUFrameUToolClass> {
  static constexpr const char* name = "FrcGetUFrameUToolResponse";
};

// ---------------------------------------------------------------- frame and tool data

struct FrcReadUFrameDataDesc : Request<FrcReadUFrameDataClass, FrcReadUFrameDataResponseClass> {
  // Parameters without a default come first, as Python requires of a signature; group therefore
  // stays last here and in the other requests that take one.
  static constexpr const char* name = "FrcReadUFrameData";
  using params = Params<Param<"frame_number", &V::frame_number>, Param<"group", &V::group, "None">>;
};
struct FrcReadUFrameDataResponseDesc : Response<FrcReadUFrameDataResponseClass, FrcReadUFrameDataClass> {
  static constexpr const char* name = "FrcReadUFrameDataResponse";
};

struct FrcWriteUFrameDataDesc : Request<FrcWriteUFrameDataClass, FrcWriteUFrameDataResponseClass> {
  // frame takes a whole FrameData value, not separate coordinates, and has no default, so a write
  // without data cannot be built by leaving it out.
  static constexpr const char* name = "FrcWriteUFrameData";
  using params = Params<Param<"frame_number", &V::frame_number>, Param<"frame", &V::frame>,
                        Param<"group", &V::group, "None">>;
};
struct FrcWriteUFrameDataResponseDesc : Response<FrcWriteUFrameDataResponseClass, FrcWriteUFrameDataClass> {
  static constexpr const char* name = "FrcWriteUFrameDataResponse";
};

struct FrcReadUToolDataDesc : Request<FrcReadUToolDataClass, FrcReadUToolDataResponseClass> {
  // The keyword is frame_number although the command reads tool data; callers that pass it by name
  // depend on this spelling.
  static constexpr const char* name = "FrcReadUToolData";
  using params = Params<Param<"frame_number", &V::frame_number>, Param<"group", &V::group, "None">>;
};
struct FrcReadUToolDataResponseDesc : Response<FrcReadUToolDataResponseClass, FrcReadUToolDataClass> {
  static constexpr const char* name = "FrcReadUToolDataResponse";
};

struct FrcWriteUToolDataDesc : Request<FrcWriteUToolDataClass, FrcWriteUToolDataResponseClass> {
  // Here the keyword is tool_number, unlike in FrcReadUToolData. The rest of the list follows
  // FrcWriteUFrameData.
  static constexpr const char* name = "FrcWriteUToolData";
  using params = Params<Param<"tool_number", &V::tool_number>, Param<"frame", &V::frame>,
                        Param<"group", &V::group, "None">>;
};
struct FrcWriteUToolDataResponseDesc : Response<FrcWriteUToolDataResponseClass, FrcWriteUToolDataClass> {
  static constexpr const char* name = "FrcWriteUToolDataResponse";
};

// ---------------------------------------------------------------- position registers

struct FrcReadPositionRegisterDesc : Request<FrcReadPositionRegisterClass, FrcReadPositionRegisterResponseClass> {
  // FrcReadPositionRegister(7) sets register_number to 7 and leaves the group empty;
  // FrcReadPositionRegister(7, 1) also selects group 1.
  static constexpr const char* name = "FrcReadPositionRegister";
  using params = Params<Param<"register_number", &V::register_number>, Param<"group", &V::group, "None">>;
};
struct FrcReadPositionRegisterResponseDesc
    : Response<FrcReadPositionRegisterResponseClass, FrcReadPositionRegisterClass> {
  static constexpr const char* name = "FrcReadPositionRegisterResponse";
};

struct FrcWritePositionRegisterDesc : Request<FrcWritePositionRegisterClass, FrcWritePositionRegisterResponseClass> {
  // The parameter is spelt "configuration" and fills the field congifuration. The two spellings
  // are tied together only by this Param, so correcting one of them does not carry over to the
  // other.
  static constexpr const char* name = "FrcWritePositionRegister";
  using params = Params<Param<"register_number", &V::register_number>, Param<"configuration", &V::congifuration>,
                        Param<"position", &V::position>, Param<"group", &V::group, "None">>;
};
using FrcWritePositionRegisterResponseDesc =
    PlainResponseDesc<FrcWritePositionRegisterResponseClass, FrcWritePositionRegisterClass, CommandResponseRoute, "FrcWritePositionRegisterResponse">;

// ---------------------------------------------------------------- digital I/O

struct FrcReadDINDesc : Request<FrcReadDINClass, FrcReadDINResponseClass> {
  // The answer's port_value is a plain number, whereas FrcWriteDOUT takes an OnOff; a value read
  // here needs converting before it is written out.
  static constexpr const char* name = "FrcReadDIN";
  using params = Params<Param<"port_number", &V::port_number>>;
};
struct FrcReadDINResponseDesc : Response<FrcReadDINResponseClass, FrcReadDINClass> {
  static constexpr const char* name = "FrcReadDINResponse";
};

struct FrcWriteDOUTDesc : Request<FrcWriteDOUTClass, FrcWriteDOUTResponseClass> {
  // The keywords are port_num and port_val, shorter than the field names and than the port_number
  // of FrcReadDIN. Both are required, so the ON initialiser in the record never stands in for a
  // missing argument.
  static constexpr const char* name = "FrcWriteDOUT";
  using params = Params<Param<"port_num", &V::port_number>, Param<"port_val", &V::port_value>>;
};
using FrcWriteDOUTResponseDesc =
    PlainResponseDesc<FrcWriteDOUTResponseClass, FrcWriteDOUTClass, CommandResponseRoute, "FrcWriteDOUTResponse">;

// ---------------------------------------------------------------- position and speed readout

struct FrcReadCartesianPositionDesc : Request<FrcReadCartesianPositionClass, FrcReadCartesianPositionResponseClass> {
  // The same single optional parameter as FrcReadJointAngles, so the two position requests are
  // called alike.
  static constexpr const char* name = "FrcReadCartesianPosition";
  using params = Params<Param<"group", &V::group, "None">>;
};
struct FrcReadCartesianPositionResponseDesc
    : Response<FrcReadCartesianPositionResponseClass, FrcReadCartesianPositionClass> {
  static constexpr const char* name = "FrcReadCartesianPositionResponse";
};

struct FrcReadJointAnglesDesc : Request<FrcReadJointAnglesClass, FrcReadJointAnglesResponseClass> {
  static constexpr const char* name = "FrcReadJointAngles";
  using params = Params<Param<"group", &V::group, "None">>;
};

// joints(format, template): the stored FanucDeg values in the format asked for.
const char* const kJointsParams[] = {"format", "template"};
// Two parameters, both required. Their order in kJointsParams fixes the slots: a[0] is the format
// and a[1] the template.
constexpr py::Signature kJointsSig{"FrcReadJointAnglesResponse.joints()", kJointsParams, 2, 2};

// Converts the reading into a new JointAnglesValue: parse both arguments, convert from the stored
// format, wrap the result. The record is const inside the lambda, so repeated calls with different
// formats start from the same angles. A bad argument ends the call before the conversion is
// reached.
PyObject* response_joints(PyObject* self, PyObject** a) {
  // The arguments are taken under the borrow, so a conflicting writer is reported first.
  return py::with_shared<FrcReadJointAnglesResponseClass>(
      self, [a](const FrcReadJointAnglesResponse& v) -> PyObject* {
        // Only a start value; it is overwritten by the argument, and nothing is converted if
        // reading that argument fails.
        joints::JointFormat format{};
        if (!py::arg(a[0], "format", format)) return nullptr;
        JointTemplateValue tmpl;
        if (!py::arg(a[1], "template", tmpl)) return nullptr;
        // The format asked for comes first and the source format second; swapping them would run
        // the conversion backwards. The source is fixed because the record holds the angles as the
        // controller sent them. The template's axes go in with them, and all values travel as one
        // fixed-size array.
        joints::Array9 out = joints::convert_joint_array(format, joints::JointFormat::FanucDeg, tmpl.axes,
                                                         v.joint_angles.to_array());
        return py::Conv<JointAnglesValue>::to_py(JointAnglesValue::from_array(out));
      });
}

// Packet::methods() walks this table until it meets a null ml_name, so the last entry is required;
// without it the loop would run past the end. The entries are copied behind the three protocol
// methods, which makes five with the final terminator.
const PyMethodDef kJointAnglesResponseMethods[] = {
    py::method<kJointsSig, &response_joints>(),
    {nullptr, nullptr, 0, nullptr},
};

struct FrcReadJointAnglesResponseDesc : Response<FrcReadJointAnglesResponseClass, FrcReadJointAnglesClass> {
  static constexpr const char* name = "FrcReadJointAnglesResponse";
  // The mere presence of this name is what Packet tests for; under another name the table would be
  // ignored without a compile error.
  static constexpr const PyMethodDef* extra_methods = kJointAnglesResponseMethods;
};

using FrcReadTCPSpeedDesc = BareRequestDesc<FrcReadTCPSpeedClass, FrcReadTCPSpeedResponseClass, CommandRoute, "FrcReadTCPSpeed">;
// The request needs no struct because it has no parameters; the response has one so that it can
// take its name and base in the same way as the other readings.
struct FrcReadTCPSpeedResponseDesc : Response<FrcReadTCPSpeedResponseClass, FrcReadTCPSpeedClass> {
  static constexpr const char* name = "FrcReadTCPSpeedResponse";
};

}  // namespace

// Pastes the command name into four identifiers: FrcAbort gives FrcAbortClass, FrcAbortDesc,
// FrcAbortResponseClass and FrcAbortResponseDesc, so these names must follow the pattern exactly.
// It is used outside the unnamed namespace because the classes are declared in the header's
// namespace.
#define KESTRUNE_COMMAND_CLASSES(N)                                                           \
  const py::ClassSpec& N##Class::spec() { return Packet<N##Desc>::spec(); }                 \
  const py::ClassSpec& N##ResponseClass::spec() { return Packet<N##ResponseDesc>::spec(); }
// One line per command, in any order, since each only defines two functions. A command left out
// has no spec() and fails at link time once add_command_classes refers to it.
KESTRUNE_COMMAND_CLASSES(FrcInitialize)
KESTRUNE_COMMAND_CLASSES(FrcAbort)
KESTRUNE_COMMAND_CLASSES(FrcPause)
KESTRUNE_COMMAND_CLASSES(FrcReadError)
KESTRUNE_COMMAND_CLASSES(FrcContinue)
KESTRUNE_COMMAND_CLASSES(FrcSetUFrameUTool)
KESTRUNE_COMMAND_CLASSES(FrcReadPositionRegister)
KESTRUNE_COMMAND_CLASSES(FrcWritePositionRegister)
KESTRUNE_COMMAND_CLASSES(FrcSetOverRide)
KESTRUNE_COMMAND_CLASSES(FrcGetStatus)
KESTRUNE_COMMAND_CLASSES(FrcGetUFrameUTool)
KESTRUNE_COMMAND_CLASSES(FrcWriteUToolData)
KESTRUNE_COMMAND_CLASSES(FrcReadUFrameData)
KESTRUNE_COMMAND_CLASSES(FrcWriteUFrameData)
KESTRUNE_COMMAND_CLASSES(FrcReadUToolData)
KESTRUNE_COMMAND_CLASSES(FrcReset)
KESTRUNE_COMMAND_CLASSES(FrcReadDIN)
KESTRUNE_COMMAND_CLASSES(FrcWriteDOUT)
KESTRUNE_COMMAND_CLASSES(FrcReadCartesianPosition)
KESTRUNE_COMMAND_CLASSES(FrcReadJointAngles)
KESTRUNE_COMMAND_CLASSES(FrcReadTCPSpeed)
#undef KESTRUNE_COMMAND_CLASSES

int add_command_classes(PyObject* m) {
  // Descending by command name, each command followed by its response.
  for (const py::ClassSpec* s : {
           &FrcWriteUToolDataClass::spec(),        &FrcWriteUToolDataResponseClass::spec(),
           &FrcWriteUFrameDataClass::spec(),       &FrcWriteUFrameDataResponseClass::spec(),
           &FrcWritePositionRegisterClass::spec(), &FrcWritePositionRegisterResponseClass::spec(),
           &FrcWriteDOUTClass::spec(),             &FrcWriteDOUTResponseClass::spec(),
           &FrcSetUFrameUToolClass::spec(),        &FrcSetUFrameUToolResponseClass::spec(),
           &FrcSetOverRideClass::spec(),           &FrcSetOverRideResponseClass::spec(),
           &FrcResetClass::spec(),                 &FrcResetResponseClass::spec(),
           &FrcReadUToolDataClass::spec(),         &FrcReadUToolDataResponseClass::spec(),
           &FrcReadUFrameDataClass::spec(),        &FrcReadUFrameDataResponseClass::spec(),
           &FrcReadTCPSpeedClass::spec(),          &FrcReadTCPSpeedResponseClass::spec(),
           &FrcReadPositionRegisterClass::spec(),  &FrcReadPositionRegisterResponseClass::spec(),
           &FrcReadJointAnglesClass::spec(),       &FrcReadJointAnglesResponseClass::spec(),
           &FrcReadErrorClass::spec(),             &FrcReadErrorResponseClass::spec(),
           &FrcReadDINClass::spec(),               &FrcReadDINResponseClass::spec(),
           &FrcReadCartesianPositionClass::spec(), &FrcReadCartesianPositionResponseClass::spec(),
           &FrcPauseClass::spec(),                 &FrcPauseResponseClass::spec(),
           &FrcInitializeClass::spec(),            &FrcInitializeResponseClass::spec(),
           &FrcGetUFrameUToolClass::spec(),        &FrcGetUFrameUToolResponseClass::spec(),
           &FrcGetStatusClass::spec(),             &FrcGetStatusResponseClass::spec(),
           &FrcContinueClass::spec(),              &FrcContinueResponseClass::spec(),
           &FrcAbortClass::spec(),                 &FrcAbortResponseClass::spec(),
       }) {
    // All specs have been built by the time the first class is added, because the whole list is
    // evaluated before the loop starts. The first failure ends the loop with -1, CPython's error
    // result; classes added before it are not removed here.
    if (py::add_class(m, *s) < 0) return -1;
  }
  return 0;
}

}  // namespace kestrune::rmi
