#include "hspo/packets_py.hpp"

#include <string>

#include "joints_py.hpp"

namespace kestrune::hspo {

namespace {

constexpr PyGetSetDef kGetsetEnd{nullptr, nullptr, nullptr, nullptr, nullptr};
constexpr PyMethodDef kMethodEnd{nullptr, nullptr, 0, nullptr};

template <std::size_t N>
PyObject* float_list(const std::array<float, N>& values) {
  py::Ref list = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(N)));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < N; ++i) {
    PyObject* f = PyFloat_FromDouble(static_cast<double>(values[i]));
    if (!f) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), f);
  }
  return list.release();
}

template <class Cls>
PyObject* packet_str(PyObject* self) {
  return py::with_shared<Cls>(self, [](const typename Cls::Value& p) -> PyObject* {
    const std::string s = packet_text(p);
    return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
  });
}

// ---------------------------------------------------------------- TcpCartesianPositionPacket

using T = TcpPacketClass;
const PyGetSetDef kTcpGetset[] = {
    py::ro<T, &TcpPacket::version>("version"), py::ro<T, &TcpPacket::index>("index"),
    py::ro<T, &TcpPacket::clock>("clock"),     py::ro<T, &TcpPacket::motion_group>("motion_group"),
    py::ro<T, &TcpPacket::x>("x"),             py::ro<T, &TcpPacket::y>("y"),
    py::ro<T, &TcpPacket::z>("z"),             py::ro<T, &TcpPacket::yaw>("yaw"),
    py::ro<T, &TcpPacket::pitch>("pitch"),     py::ro<T, &TcpPacket::roll>("roll"),
    py::ro<T, &TcpPacket::status>("status"),   py::ro<T, &TcpPacket::io>("io"),
    kGetsetEnd,
};

const PyType_Slot kTcpSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<TcpPacketClass>>)},
};

// ---------------------------------------------------------------- JointAnglesPacket

const char* const kJointsParams[] = {"format", "template"};
constexpr py::Signature kJointsSig{"joints()", kJointsParams, 2, 2};

PyObject* joints(PyObject* self, PyObject** a) {
  joints::JointFormat format{};
  JointTemplateValue tmpl;
  if (!py::arg(a[0], "format", format) || !py::arg(a[1], "template", tmpl)) return nullptr;
  return py::with_shared<JointPacketClass>(
      self, [&](const JointPacket& p) { return float_list(joints_in(p, format, tmpl.axes)); });
}

const PyMethodDef kJointMethods[] = {
    py::method<kJointsSig, &joints>(
        "Returns the joint angles converted from the internal FANUC radian format to the specified "
        "format and template."),
    kMethodEnd,
};

using J = JointPacketClass;
const PyGetSetDef kJointGetset[] = {
    py::ro<J, &JointPacket::version>("version"),
    py::ro<J, &JointPacket::index>("index"),
    py::ro<J, &JointPacket::clock>("clock"),
    py::ro<J, &JointPacket::motion_group>("motion_group"),
    py::ro<J, &JointPacket::status>("status"),
    py::ro<J, &JointPacket::io>("io"),
    kGetsetEnd,
};

const PyType_Slot kJointSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<JointPacketClass>>)},
};

// ---------------------------------------------------------------- VariablesPacket

PyObject* get_data(PyObject* self, void*) noexcept {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return py::with_shared<VarPacketClass>(self, [](const VarPacket& p) { return float_list(p.data); });
  });
}

using V = VarPacketClass;
const PyGetSetDef kVarGetset[] = {
    py::ro<V, &VarPacket::version>("version"),
    py::ro<V, &VarPacket::index>("index"),
    py::ro<V, &VarPacket::clock>("clock"),
    {"data", &get_data, &py::set_read_only, nullptr, const_cast<char*>("data")},
    kGetsetEnd,
};

const PyType_Slot kVarSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&packet_str<VarPacketClass>>)},
};

}  // namespace

const py::ClassSpec& TcpPacketClass::spec() {
  return py::class_spec<TcpPacketClass>(
      "TcpCartesianPositionPacket",
      {.doc = "A packet from a FANUC controller containing the TCP (Tool Center Point) cartesian position.",
       .slots = kTcpSlots,
       .getset = kTcpGetset});
}

const py::ClassSpec& JointPacketClass::spec() {
  return py::class_spec<JointPacketClass>("JointAnglesPacket",
                                          {.doc = "A packet from a FANUC controller containing joint angle values.",
                                           .slots = kJointSlots,
                                           .methods = kJointMethods,
                                           .getset = kJointGetset});
}

const py::ClassSpec& VarPacketClass::spec() {
  return py::class_spec<VarPacketClass>(
      "VariablesPacket",
      {.doc = "A packet from a FANUC controller containing up to 10 user-configured variable values.",
       .slots = kVarSlots,
       .getset = kVarGetset});
}

}  // namespace kestrune::hspo
