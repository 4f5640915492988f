#include "hmi/values_py.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "hmi/asg_layout.hpp"
#include "py/convert.hpp"
#include "py/fields.hpp"

namespace kestrune::hmi {

namespace {

// __str__ of a value class: its text form, read under a shared borrow.
template <class Cls>
PyObject* text_form(PyObject* self) {
  return py::with_shared<Cls>(self, [](const typename Cls::Value& v) { return py::text_object(text_of(v)); });
}

template <class Cls>
const std::array<PyType_Slot, 1> kStrSlot{{
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&text_form<Cls>>)},
}};

// Positions are edited field by field; alarms and program status are
// snapshots of what the controller sent.
template <class Cls, class L>
const py::ClassSpec& value_spec(const char* name) {
  constexpr py::Access access = Cls::frozen ? py::Access::ReadOnly : py::Access::ReadWrite;
  return py::class_spec<Cls>(
      name, {.slots = kStrSlot<Cls>, .getset = py::layout_getset<Cls, L, access>, .typing = py::layout_typing<Cls, L, access>});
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

const py::ClassSpec& CartesianDataClass::spec() {
  return value_spec<CartesianDataClass, asg_layout::CartesianLayout>("CartesianData");
}
const py::ClassSpec& JointDataClass::spec() { return value_spec<JointDataClass, asg_layout::JointLayout>("JointData"); }
const py::ClassSpec& FrameDataClass::spec() { return value_spec<FrameDataClass, asg_layout::FrameLayout>("FrameData"); }
const py::ClassSpec& PositionDataClass::spec() {
  return value_spec<PositionDataClass, asg_layout::PositionLayout>("PositionData");
}
const py::ClassSpec& TimeDataClass::spec() { return value_spec<TimeDataClass, asg_layout::TimeLayout>("TimeData"); }
const py::ClassSpec& AlarmDataClass::spec() { return value_spec<AlarmDataClass, asg_layout::AlarmLayout>("AlarmData"); }
const py::ClassSpec& ProgramStatusClass::spec() {
  return value_spec<ProgramStatusClass, asg_layout::ProgramLayout>("ProgramStatus");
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
