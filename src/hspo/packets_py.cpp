#include "hspo/packets_py.hpp"

#include <string>

#include "joints_py.hpp"
#include "py/fields.hpp"

namespace kestrune::hspo {

namespace {

constexpr PyMethodDef kMethodEnd{nullptr, nullptr, 0, nullptr};

template <class Cls>
PyObject* packet_str(PyObject* self) {
  return py::with_shared<Cls>(self, [](const typename Cls::Value& p) -> PyObject* {
    const std::string s = packet_text(p);
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  });
}

// ---------------------------------------------------------------- TcpCartesianPositionPacket

const PyType_Slot kTcpSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<TcpPacketClass>>)},
};

// ---------------------------------------------------------------- JointAnglesPacket

const char* const kJointsParams[] = {"format", "template"};
constexpr const py::Type* kJointsSigTypes[] = {&py::type_hint<joints::JointFormat>, &py::type_hint<JointTemplateValue>};
constexpr py::Signature kJointsSig{"joints()", kJointsParams, 2, 2, nullptr, 0, kJointsSigTypes};

PyObject* joints(PyObject* self, PyObject** a) {
  joints::JointFormat format{};
  JointTemplateValue tmpl;
  if (!py::arg(a[0], "format", format) || !py::arg(a[1], "template", tmpl)) return nullptr;
  return py::with_shared<JointPacketClass>(
      self, [&](const JointPacket& p) { return py::float_list(joints_in(p, format, tmpl.axes)); });
}

const PyMethodDef kJointMethods[] = {
    py::method<kJointsSig, &joints>(
        "Returns the joint angles converted from the internal FANUC radian format to the specified "
        "format and template."),
    kMethodEnd,
};

const PyType_Slot kJointSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<JointPacketClass>>)},
};

// ---------------------------------------------------------------- VariablesPacket

const PyType_Slot kVarSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<VarPacketClass>>)},
};

// ---------------------------------------------------------------- types, for the stubs

constexpr py::Type kFloatList = py::list_type(py::kFloatType);
constexpr const auto& kTcpTyping =
    py::layout_typing<TcpPacketClass, TcpPacketLayout, py::Access::ReadOnly, py::Hidden<&TcpPacket::type>>;
constexpr auto kJointTyping = py::join_typing(
    py::layout_typing<JointPacketClass, JointPacketLayout, py::Access::ReadOnly, py::Hidden<&JointPacket::type>,
                      py::Hidden<&JointPacket::joints>>,
    std::array{py::method_member("joints", kFloatList, &kJointsSig)});
constexpr const auto& kVarTyping =
    py::layout_typing<VarPacketClass, VarPacketLayout, py::Access::ReadOnly, py::Hidden<&VarPacket::type>>;

}  // namespace

const py::ClassSpec& TcpPacketClass::spec() {
  return py::class_spec<TcpPacketClass>(
      "TcpCartesianPositionPacket",
      {.doc = "A packet from a FANUC controller containing the TCP (Tool Center Point) cartesian position.",
       .slots = kTcpSlots,
       .getset = py::layout_getset<TcpPacketClass, TcpPacketLayout, py::Access::ReadOnly,
                                   py::Hidden<&TcpPacket::type>>,
       .typing = kTcpTyping});
}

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
