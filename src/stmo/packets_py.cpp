/*
 * Binds the packet records to Python: a pose that can be edited, a motion command built by static
 * factories and changed by setters, and read-only views of what the controller sends. Arguments
 * are converted into local C++ values first, and only then is the stored record read or changed
 * under a borrow. Conversions, checks and texts come from the plain packet functions, whose error
 * values are turned into exceptions here. The typing arrays describe the same members for the
 * stubs and must be kept in step with the method arrays. The functions at the end let other C++
 * code pass records in and out.
 */
#include "stmo/packets_py.hpp"

#include <string>
#include <vector>

#include "joints_py.hpp"
#include "py/fields.hpp"
#include "py/module.hpp"
#include "stmo/errors_py.hpp"
#include "stmo/wire.hpp"

namespace kestrune::stmo {

namespace {

// The types the stubs show beside the signatures.
constexpr py::Type kIoTypeArg = py::class_type<IoTypeEnum>;

using joints::JointFormat;

// Closes the method arrays below; CPython reads them up to the first null name.
constexpr PyMethodDef kMethodEnd{nullptr, nullptr, 0, nullptr};

using py::float_list;
using py::text_object;

// ---------------------------------------------------------------- PoseData

const char* const kPoseParams[] = {"x", "y", "z", "w", "p", "r", "e1", "e2", "e3"};
// Three texts for the last three parameters, e1 to e3. make_pose doesn't read them, so they must
// be kept equal to the values that PoseData itself starts with.
const char* const kPoseDefaults[] = {"0.0", "0.0", "0.0"};
constexpr const py::Type* kPoseSigTypes[] = {&py::kFloatType, &py::kFloatType, &py::kFloatType,
                                             &py::kFloatType, &py::kFloatType, &py::kFloatType,
                                             &py::kFloatType, &py::kFloatType, &py::kFloatType};
// Nine parameters, of which the first six are required: a call may stop after r.
constexpr py::Signature kPoseSig{"PoseData.__new__()", kPoseParams, 9, 6, kPoseDefaults, 0, kPoseSigTypes};

std::optional<PoseData> make_pose(PyObject** a) {
  PoseData p;
  // The order must match kPoseParams, as one index picks both the name used in errors and the
  // field written. A swapped pair would compile and store values in the wrong component.
  float* fields[] = {&p.x, &p.y, &p.z, &p.w, &p.p, &p.r, &p.e1, &p.e2, &p.e3};
  for (int i = 0; i < 9; ++i) {
    // arg_or and not arg, because the extended axes may be left out of the call.
    if (!py::arg_or(a[i], kPoseParams[i], *fields[i])) return std::nullopt;
  }
  return p;
}

PyObject* pose_str(PyObject* self) {
  return py::with_shared<PoseDataClass>(self, [](const PoseData& p) { return text_object(pose_text(p)); });
}

// The same component order as the constructor and motion_from_pose, so the list can be unpacked
// straight into a new PoseData.
PyObject* pose_to_array(PyObject* self) {
  return py::with_shared<PoseDataClass>(self, [](const PoseData& p) {
    return float_list(std::array<float, 9>{p.x, p.y, p.z, p.w, p.p, p.r, p.e1, p.e2, p.e3});
  });
}

const PyMethodDef kPoseMethods[] = {
    py::method_noargs<&pose_to_array>("to_array"),
    kMethodEnd,
};

// PoseData has a constructor slot, unlike the other packet classes here, whose objects come from
// factories or from received data.
const PyType_Slot kPoseSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<PoseDataClass, kPoseSig, &make_pose>)},
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&pose_str>)},
};

// ---------------------------------------------------------------- MotionCommandPacket

const char* const kFromPoseParams[] = {"pose"};
constexpr const py::Type* kFromPoseSigTypes[] = {&py::type_hint<PoseData>};
constexpr py::Signature kFromPoseSig{"MotionCommandPacket.from_pose()", kFromPoseParams, 1, 1, nullptr, 0,
                                     kFromPoseSigTypes};

// The pose is copied into the command, so later changes to the PoseData object don't reach a
// command already made from it.
PyObject* from_pose(PyObject** a) {
  PoseData pose;
  if (!py::extract<PoseDataClass>(a[0], "pose", pose)) return nullptr;
  return py::wrap<MotionCommandPacketClass>(motion_from_pose(pose));
}

const char* const kFromJointsParams[] = {"format", "template", "joints"};
// The first two hints are derived from the C++ types that try_from_joints converts to.
constexpr const py::Type* kFromJointsSigTypes[] = {&py::type_hint<joints::JointFormat>,
                                                   &py::type_hint<JointTemplateValue>, &py::kFloatSequenceType};
constexpr py::Signature kFromJointsSig{"MotionCommandPacket.try_from_joints()", kFromJointsParams, 3, 3, nullptr, 0,
                                       kFromJointsSigTypes};

// Arguments are taken in signature order, so a bad format is reported before a bad template, and
// both before the joints. The limits on the number of axes and values are checked in
// motion_from_joints.
PyObject* try_from_joints(PyObject** a) {
  JointFormat format{};
  JointTemplateValue tmpl;
  if (!py::arg(a[0], "format", format) || !py::arg(a[1], "template", tmpl)) return nullptr;
  // Any sequence, a str included: its characters then fail the float conversion.
  std::vector<double> values;
  // The conversion to FANUC degrees later works in place on this local vector, so the caller's own
  // sequence is left as it was.
  if (!py::float_values(a[2], "joints", values)) return nullptr;
  auto made = motion_from_joints(format, tmpl.axes, values);
  // The variant holds either the command or the error; testing for the error first makes the
  // std::get below certain to succeed.
  if (auto* err = std::get_if<StmoError>(&made)) return raise_stmo_error(*err);
  return py::wrap<MotionCommandPacketClass>(std::get<MotionCommand>(made));
}

const char* const kReadIoParams[] = {"io_type", "index", "mask"};
constexpr const py::Type* kReadIoSigTypes[] = {&kIoTypeArg, &py::kIntType, &py::kIntType};
// All three arguments are required; reading takes no value, unlike kWriteIoSig, which adds one.
constexpr py::Signature kReadIoSig{"set_read_io()", kReadIoParams, 3, 3, nullptr, 0, kReadIoSigTypes};

// Nothing is written until the three arguments have been converted, so a bad mask can't leave a
// command with a new type and an old index.
PyObject* set_read_io(PyObject* self, PyObject** a) {
  std::uint8_t type = 0;
  std::uint16_t index = 0, mask = 0;
  if (!extract_io_type(a[0], type) || !py::arg(a[1], "index", index) || !py::arg(a[2], "mask", mask)) return nullptr;
  auto* r = py::region<MotionCommandPacketClass>(self);
  // The command can be changed, so writing needs the exclusive borrow. It is held until the
  // function returns and covers the three writes as one step.
  py::ExclusiveBorrow b(r->borrow());
  // A refused borrow returns nullptr, and the record has not been touched at this point.
  if (!b) return nullptr;
  r->value.read_io_type = type;
  r->value.read_io_index = index;
  r->value.read_io_mask = mask;
  Py_RETURN_NONE;
}

const char* const kWriteIoParams[] = {"io_type", "index", "mask", "value"};
constexpr const py::Type* kWriteIoSigTypes[] = {&kIoTypeArg, &py::kIntType, &py::kIntType, &py::kIntType};
constexpr py::Signature kWriteIoSig{"set_write_io()", kWriteIoParams, 4, 4, nullptr, 0, kWriteIoSigTypes};

// Follows the steps of set_read_io but fills the separate write fields, so one command can carry
// both a read and a write request.
PyObject* set_write_io(PyObject* self, PyObject** a) {
  std::uint8_t type = 0;
  std::uint16_t index = 0, mask = 0, value = 0;
  // The checks stop at the first failure, so the exception is about the leftmost bad argument.
  if (!extract_io_type(a[0], type) || !py::arg(a[1], "index", index) || !py::arg(a[2], "mask", mask) ||
      !py::arg(a[3], "value", value))
    return nullptr;
  auto* r = py::region<MotionCommandPacketClass>(self);
  // Taken after the conversions, so the record is not locked while arguments are still being
  // examined.
  py::ExclusiveBorrow b(r->borrow());
  if (!b) return nullptr;
  r->value.write_io_type = type;
  r->value.write_io_index = index;
  r->value.write_io_mask = mask;
  r->value.write_io_value = value;
  Py_RETURN_NONE;
}

const char* const kLastParams[] = {"last"};
// Typed as a bool in the stubs, to match the local variable it is converted into.
constexpr const py::Type* kLastSigTypes[] = {&py::kBoolType};
constexpr py::Signature kLastSig{"set_last_command()", kLastParams, 1, 1, nullptr, 0, kLastSigTypes};

// Sets the flag to the given value, so passing False takes the mark off again.
PyObject* set_last_command(PyObject* self, PyObject** a) {
  bool last = false;
  if (!py::arg(a[0], "last", last)) return nullptr;
  auto* r = py::region<MotionCommandPacketClass>(self);
  py::ExclusiveBorrow b(r->borrow());
  if (!b) return nullptr;
  r->value.last_command = last;
  Py_RETURN_NONE;
}

PyObject* command_str(PyObject* self) {
  return py::with_shared<MotionCommandPacketClass>(
      self, [](const MotionCommand& c) { return text_object(motion_command_text(c)); });
}

// The first two entries create commands and are static; the other three change an existing one and
// need self.
const PyMethodDef kCommandMethods[] = {
    py::static_method<kFromPoseSig, &from_pose>(),
    py::static_method<kFromJointsSig, &try_from_joints>(),
    py::method<kReadIoSig, &set_read_io>(),
    py::method<kWriteIoSig, &set_write_io>(),
    py::method<kLastSig, &set_last_command>(),
    kMethodEnd,
};

// There is no Py_tp_new entry: from Python a command is made by from_pose or try_from_joints, so
// its target is set from the start.
const PyType_Slot kCommandSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&command_str>)},
};

// ---------------------------------------------------------------- StatusBitfield

template <auto Member>
PyObject* status_flag(PyObject* self) {
  // The member is a template argument, so each flag gets its own plain function for the method
  // array, with nothing to look up at run time.
  return py::with_shared<StatusBitfieldClass>(self, [](const StatusBits& b) { return PyBool_FromLong(b.*Member); });
}

// decode_status fills the rate from four bits, so the result lies between 0 and 15.
PyObject* status_rate(PyObject* self) {
  return py::with_shared<StatusBitfieldClass>(self, [](const StatusBits& b) { return PyLong_FromLong(b.packet_rate); });
}

PyObject* status_bits_str(PyObject* self) {
  return py::with_shared<StatusBitfieldClass>(self,
                                              [](const StatusBits& b) { return text_object(status_bits_text(b)); });
}

// The flags are methods and not attributes. Python code must write bits.in_motion(); without the
// parentheses it gets a bound method, which is true whatever the bit says.
const PyMethodDef kStatusBitsMethods[] = {
    py::method_noargs<&status_flag<&StatusBits::ready_for_commands>>("ready_for_commands"),
    py::method_noargs<&status_flag<&StatusBits::command_received>>("command_received"),
    py::method_noargs<&status_flag<&StatusBits::sysrdy>>("sysrdy"),
    py::method_noargs<&status_flag<&StatusBits::in_motion>>("in_motion"),
    py::method_noargs<&status_rate>("packet_rate"),
    kMethodEnd,
};

const PyType_Slot kStatusBitsSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&status_bits_str>)},
};

// ---------------------------------------------------------------- joints of received packets

const char* const kJointsParams[] = {"format", "template"};
constexpr const py::Type* kJointsSigTypes[] = {&py::type_hint<joints::JointFormat>, &py::type_hint<JointTemplateValue>};
// Both received packet classes use this signature, so its name leaves the class out.
constexpr py::Signature kJointsSig{"joints()", kJointsParams, 2, 2, nullptr, 0, kJointsSigTypes};

// The stored FanucDeg joints of `self` (a Cls whose record has `joints`) in the requested format.
template <class Cls>
PyObject* received_joints(PyObject* self, PyObject** a) {
  // A starting value that py::arg replaces; if the conversion fails, the function returns before
  // it is used.
  JointFormat format{};
  JointTemplateValue tmpl;
  if (!py::arg(a[0], "format", format) || !py::arg(a[1], "template", tmpl)) return nullptr;
  // The lambda captures the format and template by reference, which works because with_shared has
  // finished before they go out of scope.
  return py::with_shared<Cls>(self, [&](const typename Cls::Value& v) {
    return float_list(joints_from_fanuc_deg(format, tmpl.axes, v.joints));
  });
}

// ---------------------------------------------------------------- RobotStatusPacket

PyObject* status_bits(PyObject* self) {
  // Wraps flags decoded at the time of the call. The new object is independent of the packet and
  // can be kept after it is gone.
  return py::with_shared<RobotStatusPacketClass>(
      self, [](const RobotStatus& s) { return py::wrap<StatusBitfieldClass>(decode_status(s.status)); });
}

// Skips the conversion that joints() makes, so no format or template is needed and the stored
// floats come out as they are.
PyObject* joints_raw(PyObject* self) {
  return py::with_shared<RobotStatusPacketClass>(self, [](const RobotStatus& s) { return float_list(s.joints); });
}

PyObject* robot_status_str(PyObject* self) {
  return py::with_shared<RobotStatusPacketClass>(
      self, [](const RobotStatus& s) { return text_object(robot_status_text(s)); });
}

// The escaped bytes in the text are the UTF-8 form of a dash. The space right after them matters:
// a hex escape takes in any hex digits that follow, so a letter from a to f placed there would
// become part of it.
const PyMethodDef kRobotStatusMethods[] = {
    py::method_noargs<&status_bits>("status_bits"),
    py::method<kJointsSig, &received_joints<RobotStatusPacketClass>>(),
    py::method_noargs<&joints_raw>(
        "joints_raw",
        "Raw reported joints in FanucDeg \xe2\x80\x94 the frame `MotionCommandPacket::position`\n"
        "is stored in, so the two are directly comparable."),
    kMethodEnd,
};

const PyType_Slot kRobotStatusSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&robot_status_str>)},
};

// ---------------------------------------------------------------- CommandPositionResponsePacket

const PyMethodDef kCommandPositionMethods[] = {
    py::method<kJointsSig, &received_joints<CommandPositionResponsePacketClass>>(),
    kMethodEnd,
};

}  // namespace

// ---------------------------------------------------------------- class descriptions

namespace {

// Shared by both received packet classes, as is the function it describes.
constexpr const char* kJointsDoc =
    "The nine joint values converted from FANUC degrees into `format` for the axes of `template`.";

// The attributes come from the layout and the methods are added by hand. The layout and access
// given here must equal those of the getset in PoseDataClass::spec, or the stubs would describe
// attributes that behave differently.
constexpr auto kPoseTyping = py::join_typing(
    py::documented(py::layout_typing<PoseDataClass, PoseDataLayout, py::Access::ReadWrite>, kPoseFieldDocs),
    std::array{py::method_member("to_array", py::kFloatListType, nullptr, "The nine values as a list, in field order.")});
// Written by hand beside kCommandMethods, so a method added there needs an entry here too. The N
// in the first error is the number of values passed and in the second the number of axes: five
// values for six axes give "Joint data len is too small: 5".
constexpr py::Member kCommandTyping[] = {
    py::static_member("from_pose", py::class_type<MotionCommandPacketClass>, &kFromPoseSig,
                      "A command to move to a cartesian pose."),
    py::static_member("try_from_joints", py::class_type<MotionCommandPacketClass>, &kFromJointsSig,
                      "A command to move to joint values given in `format` for the axes of `template` (4 to 9 "
                      "axes).",
                      {"Exception: \"StreamMotionError: Joint data len is too small: N\" for fewer values than the "
                       "template has axes; \"StreamMotionError: Invalid Joint Count: N\" for a template of fewer "
                       "than 4 or more than 9 axes."}),
    py::method_member("set_read_io", py::kNoneType, &kReadIoSig,
                      "Asks the controller to read an I/O point with this command; the status reports its value."),
    py::method_member("set_write_io", py::kNoneType, &kWriteIoSig,
                      "Has the controller write `value` to an I/O point with this command."),
    py::method_member("set_last_command", py::kNoneType, &kLastSig, "Marks this command as the last of a motion."),
};
// The return types follow the functions in kStatusBitsMethods: four flags as bool and the rate as
// an int. The nullptr stands where a signature would go, as these methods take no arguments.
constexpr py::Member kStatusBitsTyping[] = {
    py::method_member("ready_for_commands", py::kBoolType, nullptr,
                      "Whether the controller is ready for motion commands (bit 0)."),
    py::method_member("command_received", py::kBoolType, nullptr,
                      "Whether the controller has received a command (bit 1)."),
    py::method_member("sysrdy", py::kBoolType, nullptr, "Whether the controller's system is ready (bit 2)."),
    py::method_member("in_motion", py::kBoolType, nullptr, "Whether the robot is in motion (bit 3)."),
    py::method_member("packet_rate", py::kIntType, nullptr, "The status byte's upper four bits."),
};
// Entries are matched to fields by name. The joints field is left out because it is hidden from
// the attributes.
constexpr py::MemberDoc kRobotStatusDocs[] = {
    {"seq", "The controller's number of this status, which the command answering it carries."},
    {"status", "The status byte; status_bits decodes it."},
    {"read_io_type", "The I/O type of the point a command asked to read (an IoType code)."},
    {"read_io_index", "The index of the I/O point read."},
    {"read_io_mask", "The mask of the I/O point read."},
    {"read_io_value", "The value of the I/O point read."},
    {"time_stamp", "The controller's time stamp, passed through unchanged."},
    {"pose", "The robot's cartesian pose (a copy)."},
    {"motor_current", "The nine motor currents."},
};
// The stored field and the conversion method are both called joints; hiding the field leaves the
// name to the method. The same Hidden argument is needed in the getset of the spec. joints_raw
// carries no text here, since its text is passed in the method array.
constexpr auto kRobotStatusTyping = py::join_typing(
    py::documented(py::layout_typing<RobotStatusPacketClass, RobotStatusLayout, py::Access::ReadOnly,
                                     py::Hidden<&RobotStatus::joints>>,
                   kRobotStatusDocs),
    std::array{py::method_member("status_bits", py::class_type<StatusBitfieldClass>, nullptr,
                                 "The status byte decoded into its flags."),
               py::method_member("joints", py::kFloatListType, &kJointsSig, kJointsDoc),
               py::method_member("joints_raw", py::kFloatListType)});
constexpr py::MemberDoc kCommandPositionDocs[] = {
    {"timestamp", "The controller's time stamp, passed through unchanged."},
    {"position", "The commanded cartesian pose (a copy)."},
};
// Hides the stored joints for the same reason as the status packet: the name belongs to the method
// that converts them.
constexpr auto kCommandPositionTyping = py::join_typing(
    py::documented(py::layout_typing<CommandPositionResponsePacketClass, CommandPositionResponseLayout,
                                     py::Access::ReadOnly, py::Hidden<&CommandPositionResponse::joints>>,
                   kCommandPositionDocs),
    std::array{py::method_member("joints", py::kFloatListType, &kJointsSig, kJointsDoc)});

}  // namespace

// The fields are open for writing here, while the two received packets expose theirs as read-only.
const py::ClassSpec& PoseDataClass::spec() {
  return py::class_spec<PoseDataClass>("PoseData", {.signature = &kPoseSig,
                                                    .slots = kPoseSlots,
                                                    .methods = kPoseMethods,
                                                    .getset = py::layout_getset<PoseDataClass, PoseDataLayout,
                                                                                py::Access::ReadWrite>,
                                                    .typing = kPoseTyping,
                                                    .summary = "A cartesian pose: location, orientation and three "
                                                               "extended axes."});
}

// Without a getset the record's fields are not visible as attributes; Python changes them through
// the setters and sees them through str().
const py::ClassSpec& MotionCommandPacketClass::spec() {
  return py::class_spec<MotionCommandPacketClass>("MotionCommandPacket",
                                                  {.slots = kCommandSlots,
                                                   .methods = kCommandMethods,
                                                   .typing = kCommandTyping,
                                                   .summary = "One motion command for the controller: a pose or "
                                                              "joint target, with optional I/O."});
}

// Has neither a constructor nor attributes: an object comes from status_bits() and is read through
// its methods.
const py::ClassSpec& StatusBitfieldClass::spec() {
  return py::class_spec<StatusBitfieldClass>("StatusBitfield",
                                             {.slots = kStatusBitsSlots,
                                              .methods = kStatusBitsMethods,
                                              .typing = kStatusBitsTyping,
                                              .summary = "The flags of a robot status packet's status byte."});
}

const py::ClassSpec& RobotStatusPacketClass::spec() {
  return py::class_spec<RobotStatusPacketClass>(
      "RobotStatusPacket",
      {.slots = kRobotStatusSlots,
       .methods = kRobotStatusMethods,
       // The joints are read through joints(), in the format asked for.
       .getset = py::layout_getset<RobotStatusPacketClass, RobotStatusLayout, py::Access::ReadOnly,
                                   py::Hidden<&RobotStatus::joints>>,
       .typing = kRobotStatusTyping,
       .summary = "The controller's status of one interpolation cycle."});
}

// No slots are given, as there is neither a constructor nor a text function for this class.
const py::ClassSpec& CommandPositionResponsePacketClass::spec() {
  return py::class_spec<CommandPositionResponsePacketClass>(
      "CommandPositionResponsePacket",
      {.methods = kCommandPositionMethods,
       .getset = py::layout_getset<CommandPositionResponsePacketClass, CommandPositionResponseLayout,
                                   py::Access::ReadOnly, py::Hidden<&CommandPositionResponse::joints>>,
       .typing = kCommandPositionTyping,
       .summary = "The controller's answer to a request for its commanded position."});
}

// ---------------------------------------------------------------- services

std::span<const py::SpecFn> packet_classes() {
  // Static, because the returned span only points at the array and must stay valid after the call.
  static constexpr py::SpecFn kClasses[] = {
      &PoseDataClass::spec,
      &MotionCommandPacketClass::spec,
      &IoTypeEnum::spec,
      &StatusBitfieldClass::spec,
      &RobotStatusPacketClass::spec,
      &CommandPositionResponsePacketClass::spec,
  };
  return kClasses;
}

// Creates a Python object from a received record, so the calling thread must hold the GIL.
PyObject* robot_status_into_py(const RobotStatus& status) {
  return py::wrap<RobotStatusPacketClass>(status);
}

PyObject* command_position_into_py(const CommandPositionResponse& response) {
  return py::wrap<CommandPositionResponsePacketClass>(response);
}

// Gives the caller its own copy of the command, so setters called later from Python don't change
// what is already on its way.
bool motion_command_from_py(PyObject* obj, const char* name, MotionCommand& out) {
  return py::extract<MotionCommandPacketClass>(obj, name, out);
}

// Meant to run before sending, with the protocol version in use, because the same command may pass
// in double precision and fail in single. True means that no exception was set.
bool check_finite_motion(const MotionCommand& command, std::uint32_t version, const char* what) {
  const std::optional<NonFinitePosition> bad = nonfinite_position(command, version);
  if (!bad) return true;
  // With what as "command" and a value of 1e39 for the third joint in single precision, the text
  // reads "command field 'J3' is not a finite number in single precision".
  PyErr_Format(PyExc_ValueError, "%s field '%s' is not a finite number%s", what, bad->field,
               bad->narrowed ? " in single precision" : "");
  return false;
}

// Goes through the enum class, so an object of another type, such as a plain int, is left for
// py::extract to judge. The code is written only on success, and the fixed name "io_type" matches
// the parameter of both setters.
bool extract_io_type(PyObject* obj, std::uint8_t& code) {
  IoType t{};
  if (!py::extract<IoTypeEnum>(obj, "io_type", t)) return false;
  code = static_cast<std::uint8_t>(t);
  return true;
}

}  // namespace kestrune::stmo
