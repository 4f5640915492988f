/*
 * Presents a counters snapshot to Python as read-only attributes and a one-line text. The list
 * KESTRUNE_STMO_COUNTERS is expanded three times, for the attribute table, the typing table and
 * the text, so all three keep the same names in the same order. The class spec at the end ties
 * them together.
 */
#include "stmo/stats_py.hpp"

#include <string>

namespace kestrune::stmo {

namespace {

using S = StmoCountersSnapshot;

// Each entry reads its field straight from the snapshot. The all-null entry ends the table; Python
// walks it until it meets a null name.
const PyGetSetDef kStatsGetset[] = {
#define KESTRUNE_STMO_COUNTER_GETSET(name, type, doc) \
  {#name, &py::get_field<StmoStatsClass, &S::name>, &py::set_read_only, doc, const_cast<char*>(#name)},
    KESTRUNE_STMO_COUNTERS(KESTRUNE_STMO_COUNTER_GETSET)
#undef KESTRUNE_STMO_COUNTER_GETSET
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr py::Member kStatsTyping[] = {
#define KESTRUNE_STMO_COUNTER_TYPING(name, type, doc) py::property_member(#name, py::type_hint<type>),
    KESTRUNE_STMO_COUNTERS(KESTRUNE_STMO_COUNTER_TYPING)
#undef KESTRUNE_STMO_COUNTER_TYPING
};

// "StmoStats(send_failures: 0, ..., cycle_us: 8000)".
PyObject* stats_str(PyObject* self) {
  return py::with_shared<StmoStatsClass>(self, [](const S& s) -> PyObject* {
    std::string text = "StmoStats(";
    // Empty before the first counter and ", " after it, so no separator leads or trails the list.
    const char* sep = "";
#define KESTRUNE_STMO_COUNTER_TEXT(name, type, doc) \
  text += sep;                                      \
  text += #name ": ";                               \
  text += std::to_string(s.name);                   \
  sep = ", ";
    KESTRUNE_STMO_COUNTERS(KESTRUNE_STMO_COUNTER_TEXT)
#undef KESTRUNE_STMO_COUNTER_TEXT
    text += ')';
    return py::text_object(text);
  });
}

const PyType_Slot kStatsSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&stats_str>)},
};

}  // namespace

const py::ClassSpec& StmoStatsClass::spec() {
  return py::class_spec<StmoStatsClass>(
      "StmoStats", {.doc = "I/O health counters for one Stream Motion connection, cumulative since\n"
                           "[`connect`](super::StreamMotionDriver::connect).",
                    .slots = kStatsSlots,
                    .getset = kStatsGetset,
                    .typing = kStatsTyping});
}

}  // namespace kestrune::stmo
