#include "hmi/values_py.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "py/convert.hpp"

namespace kestrune::hmi {

namespace {

constexpr PyGetSetDef kGetsetEnd{nullptr, nullptr, nullptr, nullptr, nullptr};

using py::ro;
using py::rw;

// __str__ of a value class: its text form, read under a shared borrow.
template <class Cls>
PyObject* text_form(PyObject* self) {
  return py::with_shared<Cls>(self, [](const typename Cls::Value& v) { return py::text_object(text_of(v)); });
}

template <class Cls>
const std::array<PyType_Slot, 1> kStrSlot{{
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&text_form<Cls>>)},
}};

// ---------------------------------------------------------------- CartesianData, JointData

using CD = CartesianDataClass;
using CV = CartesianValue;
const PyGetSetDef kCartesianGetset[] = {
    rw<CD, &CV::x>("x"),         rw<CD, &CV::y>("y"),         rw<CD, &CV::z>("z"),
    rw<CD, &CV::w>("w"),         rw<CD, &CV::p>("p"),         rw<CD, &CV::r>("r"),
    rw<CD, &CV::e1>("e1"),       rw<CD, &CV::e2>("e2"),       rw<CD, &CV::e3>("e3"),
    rw<CD, &CV::flip>("flip"),   rw<CD, &CV::lr>("lr"),       rw<CD, &CV::ud>("ud"),
    rw<CD, &CV::fb>("fb"),       rw<CD, &CV::turn4>("turn4"), rw<CD, &CV::turn5>("turn5"),
    rw<CD, &CV::turn6>("turn6"), rw<CD, &CV::is_valid>("is_valid"), kGetsetEnd,
};

using JD = JointDataClass;
using JV = JointValue;
const PyGetSetDef kJointGetset[] = {
    rw<JD, &JV::j1>("j1"), rw<JD, &JV::j2>("j2"), rw<JD, &JV::j3>("j3"), rw<JD, &JV::j4>("j4"),
    rw<JD, &JV::j5>("j5"), rw<JD, &JV::j6>("j6"), rw<JD, &JV::j7>("j7"), rw<JD, &JV::j8>("j8"),
    rw<JD, &JV::j9>("j9"), rw<JD, &JV::is_valid>("is_valid"), kGetsetEnd,
};

// ---------------------------------------------------------------- FrameData

using Reserved = std::array<std::uint16_t, 3>;

PyObject* reserved_to_py(const Reserved& r) {
  py::Ref list = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(r.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < r.size(); ++i) {
    PyObject* n = PyLong_FromLong(r[i]);
    if (!n) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), n);
  }
  return list.release();
}

// Sequence check, then the length, then the items in order; the first
// failure stops, and nothing is stored unless all three convert.
bool reserved_from_py(PyObject* o, Reserved& out) {
  if (!PySequence_Check(o)) {
    py::raise_not_instance(o, "Sequence");
    return false;
  }
  const Py_ssize_t n = PySequence_Size(o);
  if (n < 0) return false;
  if (n != static_cast<Py_ssize_t>(out.size())) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length %zd (got %zd)",
                 static_cast<Py_ssize_t>(out.size()), n);
    return false;
  }
  Reserved tmp{};
  for (std::size_t i = 0; i < tmp.size(); ++i) {
    py::Ref item = py::Ref::steal(PySequence_GetItem(o, static_cast<Py_ssize_t>(i)));
    if (!item || !py::Conv<std::uint16_t>::from_py(item.get(), tmp[i])) return false;
  }
  out = tmp;
  return true;
}

PyObject* get_reserved(PyObject* self, void*) {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return py::with_shared<FrameDataClass>(self, [](const FrameValue& f) { return reserved_to_py(f.reserved); });
  });
}

int set_reserved(PyObject* self, PyObject* value, void*) {
  if (!value) {
    py::raise_no_deleter();
    return -1;
  }
  return py::guarded<int>([&]() -> int {
    Reserved tmp{};
    if (!reserved_from_py(value, tmp)) {
      py::add_note("reserved");
      return -1;
    }
    auto* r = py::region<FrameDataClass>(self);
    py::ExclusiveBorrow b(r->borrow());
    if (!b) return -1;
    r->value.reserved = tmp;
    return 0;
  });
}

using FD = FrameDataClass;
using FV = FrameValue;
const PyGetSetDef kFrameGetset[] = {
    rw<FD, &FV::uf>("uf"),
    rw<FD, &FV::ut>("ut"),
    {"reserved", &get_reserved, &set_reserved, nullptr, const_cast<char*>("reserved")},
    kGetsetEnd,
};

// ---------------------------------------------------------------- PositionData

using PD = PositionDataClass;
using PV = PositionValue;
const PyGetSetDef kPositionGetset[] = {
    rw<PD, &PV::cartesian>("cartesian"),
    rw<PD, &PV::joint>("joint"),
    rw<PD, &PV::frame>("frame"),
    kGetsetEnd,
};

// ---------------------------------------------------------------- TimeData, AlarmData, ProgramStatus

using TD = TimeDataClass;
using TV = TimeValue;
const PyGetSetDef kTimeGetset[] = {
    ro<TD, &TV::year>("year"), ro<TD, &TV::month>("month"),   ro<TD, &TV::day>("day"),
    ro<TD, &TV::hour>("hour"), ro<TD, &TV::minute>("minute"), ro<TD, &TV::second>("second"),
    kGetsetEnd,
};

using AD = AlarmDataClass;
using AV = AlarmValue;
const PyGetSetDef kAlarmGetset[] = {
    ro<AD, &AV::id>("id"),
    ro<AD, &AV::number>("number"),
    ro<AD, &AV::cause_id>("cause_id"),
    ro<AD, &AV::cause_cnt>("cause_cnt"),
    ro<AD, &AV::severity>("severity"),
    ro<AD, &AV::time>("time"),
    ro<AD, &AV::msg>("msg"),
    ro<AD, &AV::cause_msg>("cause_msg"),
    ro<AD, &AV::severity_msg>("severity_msg"),
    kGetsetEnd,
};

using PS = ProgramStatusClass;
using PSV = ProgramStatusValue;
const PyGetSetDef kProgramGetset[] = {
    ro<PS, &PSV::name>("name"),
    ro<PS, &PSV::line_number>("line_number"),
    ro<PS, &PSV::state>("state"),
    ro<PS, &PSV::parent_name>("parent_name"),
    kGetsetEnd,
};

template <class Cls>
const py::ClassSpec& value_spec(const char* name, const PyGetSetDef* getset) {
  return py::class_spec<Cls>(name, {.slots = kStrSlot<Cls>, .getset = getset});
}

// ---------------------------------------------------------------- ASG payloads

template <std::size_t I>
bool payload_as(PyObject* o, AsgValueData& out) {
  std::variant_alternative_t<I, AsgValueData> p{};
  if (!py::Conv<decltype(p)>::from_py(o, p)) return false;
  out.emplace<I>(std::move(p));
  return true;
}

using PayloadFn = bool (*)(PyObject*, AsgValueData&);

template <std::size_t... I>
constexpr std::array<PayloadFn, sizeof...(I)> payload_table(std::index_sequence<I...>) {
  return {&payload_as<I>...};
}
constexpr auto kPayloadFrom = payload_table(std::make_index_sequence<kAsgTagCount>{});

}  // namespace

const py::ClassSpec& CartesianDataClass::spec() { return value_spec<CartesianDataClass>("CartesianData", kCartesianGetset); }
const py::ClassSpec& JointDataClass::spec() { return value_spec<JointDataClass>("JointData", kJointGetset); }
const py::ClassSpec& FrameDataClass::spec() { return value_spec<FrameDataClass>("FrameData", kFrameGetset); }
const py::ClassSpec& PositionDataClass::spec() { return value_spec<PositionDataClass>("PositionData", kPositionGetset); }
const py::ClassSpec& TimeDataClass::spec() { return value_spec<TimeDataClass>("TimeData", kTimeGetset); }
const py::ClassSpec& AlarmDataClass::spec() { return value_spec<AlarmDataClass>("AlarmData", kAlarmGetset); }
const py::ClassSpec& ProgramStatusClass::spec() {
  return value_spec<ProgramStatusClass>("ProgramStatus", kProgramGetset);
}

PyObject* asg_value_to_py(const AsgValueData& v) {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return std::visit([](const auto& x) -> PyObject* { return py::Conv<std::decay_t<decltype(x)>>::to_py(x); }, v);
  });
}

bool asg_payload_from_py(AsgTag tag, PyObject* o, AsgValueData& out) {
  const auto i = static_cast<std::size_t>(tag);
  if (i >= kPayloadFrom.size()) {
    py::raise_internal("ASG kind without a payload");
    return false;
  }
  return py::guarded<int>([&]() -> int { return kPayloadFrom[i](o, out) ? 0 : -1; }) == 0;
}

}  // namespace kestrune::hmi
