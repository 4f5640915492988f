/*
 * Presents the decoded HSPO records to Python as three read-only classes. The attributes of each
 * class and their stub types are both generated from the record's wire layout, so the two have to
 * be given the same hidden fields. str() goes through the packet_text overload for the record.
 * Joint angles are the exception to plain attribute access: they are converted on request by a
 * method, since the stored radians follow the FANUC convention.
 */
#include "hspo/packets_py.hpp"

#include <string>

#include "joints_py.hpp"
#include "py/fields.hpp"

namespace kestrune::hspo {

namespace {

// CPython walks a method table until it meets a null name, so this row has to stay last in the
// table that uses it.
constexpr PyMethodDef kMethodEnd{nullptr, nullptr, 0, nullptr};

// Cls::Value picks the packet_text overload at compile time, so one template serves the three
// classes. The record is formatted while it is borrowed as shared, and the text is an independent
// copy.
template <class Cls>
PyObject* packet_str(PyObject* self) {
  return py::with_shared<Cls>(self, [](const typename Cls::Value& p) -> PyObject* {
    const std::string s = packet_text(p);
    // The length is passed explicitly, so the text is not cut at a null byte. The result is a new
    // reference, or nullptr with an exception set.
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  });
}

// ---------------------------------------------------------------- TcpCartesianPositionPacket

const PyType_Slot kTcpSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<TcpPacketClass>>)},
};

// ---------------------------------------------------------------- JointAnglesPacket

const char* const kJointsParams[] = {"format", "template"};
// Same order as kJointsParams: entry 0 types `format`, entry 1 types `template`.
constexpr const py::Type* kJointsSigTypes[] = {&py::type_hint<joints::JointFormat>, &py::type_hint<JointTemplateValue>};
// Two parameters, both required, hence no default texts.
constexpr py::Signature kJointsSig{"joints()", kJointsParams, 2, 2, nullptr, 0, kJointsSigTypes};

// Arguments are converted before the record is borrowed, and the first one that fails ends the
// call with its own exception. joints_in() returns a new array in single precision, so the stored
// angles stay as they were received and repeated calls with different formats do not affect each
// other.
PyObject* joints(PyObject* self, PyObject** a) {
  joints::JointFormat format{};
  JointTemplateValue tmpl;
  if (!py::arg(a[0], "format", format) || !py::arg(a[1], "template", tmpl)) return nullptr;
  return py::with_shared<JointPacketClass>(
      self, [&](const JointPacket& p) { return py::float_list(joints_in(p, format, tmpl.axes)); });
}

// The Python name of the method comes from kJointsSig, not from the C++ function name.
const PyMethodDef kJointMethods[] = {
    py::method<kJointsSig, &joints>(
        "Returns the joint angles converted from the internal FANUC radian format to the specified "
        "format and template."),
    kMethodEnd,
};

// The str() text is built from the record itself, so it is not affected by a format chosen in an
// earlier joints() call.
const PyType_Slot kJointSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<JointPacketClass>>)},
};

// ---------------------------------------------------------------- VariablesPacket

const PyType_Slot kVarSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<VarPacketClass>>)},
};

// ---------------------------------------------------------------- types, for the stubs

// The controller gives the units of the values and the meaning of group, status and I/O; none is interpreted.
constexpr py::MemberDoc kHeaderDocs[] = {
    {"version", "The packet's version field, passed through."},
    {"index", "The sequence number of the packet in its stream."},
    {"clock", "The controller's time stamp of the packet."},
};
// These rows are matched with layout fields by name, so a field renamed in TcpPacketLayout needs
// the same change here.
constexpr py::MemberDoc kTcpDocs[] = {
    {"motion_group", "The motion group the pose is of."},
    {"x", "Location: x."}, {"y", "Location: y."}, {"z", "Location: z."},
    {"yaw", "Orientation: yaw."}, {"pitch", "Orientation: pitch."}, {"roll", "Orientation: roll."},
    {"status", "The controller's status word."},
    {"io", "The controller's I/O word."},
};
// `joints` has no row because it is not an attribute of the Python class.
constexpr py::MemberDoc kJointDocs[] = {
    {"motion_group", "The motion group the joint angles are of."},
    {"status", "The controller's status word."},
    {"io", "The controller's I/O word."},
};
// Ten floats take 40 bytes, which after the 14-byte header makes the 54-byte record; the array has
// this length whatever the controller is set up to send.
constexpr py::MemberDoc kVarDocs[] = {{"data", "The ten variable values the controller is set up to send."}};
// The inner call documents the header fields the three packets share, the outer one the fields of
// this packet. `type` is hidden because the Python class already tells the kind.
constexpr auto kTcpTyping = py::documented(py::documented(py::layout_typing<TcpPacketClass, TcpPacketLayout,
                                                                            py::Access::ReadOnly,
                                                                            py::Hidden<&TcpPacket::type>>,
                                                          kHeaderDocs),
                                           kTcpDocs);
// `joints` is hidden as a layout field and joined again as a method, so the stub shows one
// callable member of that name instead of an attribute.
constexpr auto kJointTyping = py::join_typing(
    py::documented(py::documented(py::layout_typing<JointPacketClass, JointPacketLayout, py::Access::ReadOnly,
                                                    py::Hidden<&JointPacket::type>, py::Hidden<&JointPacket::joints>>,
                                  kHeaderDocs),
                   kJointDocs),
    std::array{py::method_member("joints", py::kFloatListType, &kJointsSig)});
// The header rows are reused here, and `data` is the one body field left to document.
constexpr auto kVarTyping = py::documented(py::documented(py::layout_typing<VarPacketClass, VarPacketLayout,
                                                                            py::Access::ReadOnly,
                                                                            py::Hidden<&VarPacket::type>>,
                                                          kHeaderDocs),
                                           kVarDocs);

}  // namespace

// The Hidden list repeats the one in kTcpTyping; if they differ, the stub promises an attribute
// the class lacks, or omits one it has.
const py::ClassSpec& TcpPacketClass::spec() {
  return py::class_spec<TcpPacketClass>(
      "TcpCartesianPositionPacket",
      {.doc = "A packet from a FANUC controller containing the TCP (Tool Center Point) cartesian position.",
       .slots = kTcpSlots,
       .getset = py::layout_getset<TcpPacketClass, TcpPacketLayout, py::Access::ReadOnly,
                                   py::Hidden<&TcpPacket::type>>,
       .typing = kTcpTyping});
}

// Hiding `joints` from the getters also keeps the name free for the method in kJointMethods, as
// both would land in the same type dictionary.
const py::ClassSpec& JointPacketClass::spec() {
  return py::class_spec<JointPacketClass>("JointAnglesPacket",
                                          {.doc = "A packet from a FANUC controller containing joint angle values.",
                                           .slots = kJointSlots,
                                           .methods = kJointMethods,
                                           // The joints are read through joints(), in the format asked for.
                                           .getset = py::layout_getset<JointPacketClass, JointPacketLayout,
                                                                       py::Access::ReadOnly,
                                                                       py::Hidden<&JointPacket::type>,
                                                                       py::Hidden<&JointPacket::joints>>,
                                           .typing = kJointTyping});
}

// `data` stays a plain attribute, unlike the joint angles, because its values need no conversion.
const py::ClassSpec& VarPacketClass::spec() {
  return py::class_spec<VarPacketClass>(
      "VariablesPacket",
      {.doc = "A packet from a FANUC controller containing up to 10 user-configured variable values.",
       .slots = kVarSlots,
       .getset = py::layout_getset<VarPacketClass, VarPacketLayout, py::Access::ReadOnly,
                                   py::Hidden<&VarPacket::type>>,
       .typing = kVarTyping});
}

}  // namespace kestrune::hspo
