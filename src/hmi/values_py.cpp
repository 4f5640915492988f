/*
 * Describes the HMI value types to Python as classes and converts ASG payloads between their C++
 * variant and Python objects. Each class's spec() hands its type, its field layout and its
 * documentation tables to one shared template, which derives the attributes, the stub text and the
 * string form from them. Payloads going out are converted by the type the variant holds; payloads
 * coming in are converted by the ASG tag, which indexes a table built at compile time. Nothing
 * here keeps mutable state, and both payload conversions run inside py::guarded.
 */
#include "hmi/values_py.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "hmi/asg_layout.hpp"
#include "joints_py.hpp"
#include "py/convert.hpp"
#include "py/fields.hpp"

namespace kestrune::hmi {

namespace {

// __str__ of a value class: its text form, read under a shared borrow.
template <class Cls>
PyObject* text_form(PyObject* self) {
  // The text is built inside the callback, while the borrow is held, so no reference to the value
  // is used after the borrow ends.
  return py::with_shared<Cls>(self, [](const typename Cls::Value& v) { return py::text_object(text_of(v)); });
}

// One array per class with static storage, since the class spec is given the table and not a copy
// made for the call.
template <class Cls>
const std::array<PyType_Slot, 1> kStrSlot{{
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&text_form<Cls>>)},
}};

// Positions are edited field by field; alarms and program status are
// snapshots of what the controller sent.  `Docs` are the stubs' lines of
// the fields, `summary` the class's.
template <class Cls, class L, const auto&... Docs>
const py::ClassSpec& value_spec(const char* name, const char* summary) {
  // The attributes and the stub typing both take this one constant, so they cannot disagree on
  // whether a field may be assigned.
  constexpr py::Access access = Cls::frozen ? py::Access::ReadOnly : py::Access::ReadWrite;
  // Static, so the table outlives the call whatever the class spec keeps of it; each combination
  // of class, layout and docs gets its own.
  static constexpr auto typing = py::documented(py::layout_typing<Cls, L, access>, Docs...);
  return py::class_spec<Cls>(name, {.slots = kStrSlot<Cls>,
                                    .getset = py::layout_getset<Cls, L, access>,
                                    .typing = typing,
                                    .summary = summary});
}

// Holds only the fields beyond the pose; CartesianDataClass::spec() passes kPoseFieldDocs ahead of
// it.
constexpr py::MemberDoc kCartesianDocs[] = {
    {"flip", "Arm configuration: flip or no flip."}, {"lr", "Arm configuration: left or right."},
    {"ud", "Arm configuration: up or down."}, {"fb", "Arm configuration: front or back."},
    {"turn4", "Turn number of axis 4."}, {"turn5", "Turn number of axis 5."}, {"turn6", "Turn number of axis 6."},
    {"is_valid", "Whether the cartesian representation holds valid data."},
};
constexpr py::MemberDoc kJointDocs[] = {
    {"j1", "Axis 1."}, {"j2", "Axis 2."}, {"j3", "Axis 3."}, {"j4", "Axis 4."}, {"j5", "Axis 5."},
    {"j6", "Axis 6."}, {"j7", "Axis 7."}, {"j8", "Axis 8."}, {"j9", "Axis 9."},
    {"is_valid", "Whether the joint representation holds valid data."},
};
constexpr py::MemberDoc kFrameDocs[] = {
    {"uf", "User frame number."},
    {"ut", "User tool number."},
    {"reserved", "Three numbers of the record without a meaning, carried through unchanged."},
};
constexpr py::MemberDoc kPositionDocs[] = {
    {"cartesian", "The cartesian representation with the arm configuration (a copy)."},
    {"joint", "The joint representation (a copy)."},
    {"frame", "The frame numbers of the position (a copy)."},
};
constexpr py::MemberDoc kTimeDocs[] = {
    {"year", "Year, as the controller gives it."}, {"month", "Month."}, {"day", "Day of the month."},
    {"hour", "Hour."}, {"minute", "Minute."}, {"second", "Second."},
};
constexpr py::MemberDoc kAlarmDocs[] = {
    {"id", "Alarm identifier, as the controller reports it."},
    {"number", "Alarm number."},
    {"cause_id", "Identifier of the alarm's cause."},
    {"cause_cnt", "Second number of the alarm's cause, as reported."},
    {"severity", "Severity of the alarm."},
    {"time", "Date and time of the alarm."},
    {"msg", "Alarm message."},
    {"cause_msg", "Message of the cause."},
    {"severity_msg", "Severity as text."},
};
constexpr py::MemberDoc kProgramDocs[] = {
    {"name", "Name of the program."},
    {"line_number", "Line number, as the controller reports it."},
    {"state", "Execution state."},
    {"parent_name", "Name of the parent program."},
};

// ---------------------------------------------------------------- ASG payloads

template <std::size_t I>
bool payload_as(PyObject* o, AsgValueData& out) {
  // Converts into a fresh alternative first and moves it into `out` only on success, so a refused
  // object leaves the caller's value as it was.
  std::variant_alternative_t<I, AsgValueData> p{};
  if (!py::Conv<decltype(p)>::from_py(o, p)) return false;
  // Emplacing by index, not by type, keeps the alternative equal to the tag even if two
  // alternatives share a C++ type.
  out.emplace<I>(std::move(p));
  return true;
}

using PayloadFn = bool (*)(PyObject*, AsgValueData&);

template <std::size_t... I>
constexpr std::array<PayloadFn, sizeof...(I)> payload_table(std::index_sequence<I...>) {
  return {&payload_as<I>...};
}
// Tag values must therefore follow the order of AsgValueData's alternatives: reordering one
// without the other would select the wrong converter. A tag count above the number of alternatives
// does not compile.
constexpr auto kPayloadFrom = payload_table(std::make_index_sequence<kAsgTagCount>{});

}  // namespace

const py::ClassSpec& CartesianDataClass::spec() {
  return value_spec<CartesianDataClass, asg_layout::CartesianLayout, kPoseFieldDocs, kCartesianDocs>(
      "CartesianData", "The cartesian representation of a position, with its arm configuration.");
}
const py::ClassSpec& JointDataClass::spec() {
  return value_spec<JointDataClass, asg_layout::JointLayout, kJointDocs>("JointData",
                                                                       "The joint representation of a position.");
}
const py::ClassSpec& FrameDataClass::spec() {
  return value_spec<FrameDataClass, asg_layout::FrameLayout, kFrameDocs>("FrameData",
                                                                       "The user frame and tool of a position.");
}
const py::ClassSpec& PositionDataClass::spec() {
  return value_spec<PositionDataClass, asg_layout::PositionLayout, kPositionDocs>(
      "PositionData", "A position as the controller holds it: cartesian, joint and frame parts, each editable.");
}
const py::ClassSpec& TimeDataClass::spec() {
  return value_spec<TimeDataClass, asg_layout::TimeLayout, kTimeDocs>(
      "TimeData", "The date and time of an alarm, the controller's numbers unchanged.");
}
const py::ClassSpec& AlarmDataClass::spec() {
  return value_spec<AlarmDataClass, asg_layout::AlarmLayout, kAlarmDocs>(
      "AlarmData", "One alarm record of the controller, as it sent it.");
}
const py::ClassSpec& ProgramStatusClass::spec() {
  return value_spec<ProgramStatusClass, asg_layout::ProgramLayout, kProgramDocs>(
      "ProgramStatus", "The status of a program task, as the controller sent it.");
}

PyObject* asg_value_to_py(const AsgValueData& v) {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    // The explicit return type gives the visitor the same result for every alternative, as
    // std::visit requires.
    return std::visit([](const auto& x) -> PyObject* { return py::Conv<std::decay_t<decltype(x)>>::to_py(x); }, v);
  });
}

// On false, a refused conversion has left `out` untouched.
bool asg_payload_from_py(AsgTag tag, PyObject* o, AsgValueData& out) {
  const auto i = static_cast<std::size_t>(tag);
  // The cast is unsigned, so a negative tag value would also land above the table's size and be
  // stopped here before indexing.
  if (i >= kPayloadFrom.size()) {
    py::raise_internal("ASG kind without a payload");
    return false;
  }
  // The converter's bool becomes 0 or -1, and only 0 counts as success, so any other result of the
  // guard is reported as false.
  return py::guarded<int>([&]() -> int { return kPayloadFrom[i](o, out) ? 0 : -1; }) == 0;
}

}  // namespace kestrune::hmi
