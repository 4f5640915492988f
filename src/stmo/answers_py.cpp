/*
 * Presents StatusAnswer to Python as a frozen class whose attributes are read from the C++ value.
 * spec() joins the tables: getters for the attributes, typing entries for their types, the match
 * order and the str slot. Plain members go through py::get_field; only `sent` and `answered_at`
 * have getters of their own, since the array must be cut to sent_count and the nanoseconds turned
 * into seconds.
 */
#include "stmo/answers_py.hpp"

#include <array>

namespace kestrune::stmo {

namespace {

using A = StatusAnswer;

PyObject* answer_sent(PyObject* self, void*) {
  // The span ends at sent_count, so unused array entries, which hold 0, never show as sequence
  // numbers; with nothing sent the list is empty.
  return py::guarded<PyObject*>(
      [&] { return py::with_shared<StmoAnswerClass>(self, [](const A& a) { return py::list_of(a.sent_seqs()); }); });
}

PyObject* answer_answered_at(PyObject* self, void*) {
  return py::guarded<PyObject*>([&] {
    // 1500000000 ns gives 1.5. A double holds whole nanoseconds exactly up to 2^53, about 104 days
    // of clock time; beyond that the conversion rounds.
    return py::with_shared<StmoAnswerClass>(
        self, [](const A& a) { return PyFloat_FromDouble(static_cast<double>(a.answered_ns) / 1e9); });
  });
}

constexpr const char* kSeqDoc = "The sequence number of the status.";
constexpr const char* kTimeStampDoc =
    "The controller's time stamp of the status: with `seq` it tells which\n"
    "status this is (a copy of a status carries the same two).";
constexpr const char* kSentDoc =
    "The sequence numbers of the commands that went out for the status, in the\n"
    "order sent: the catch-up commands that refilled the cycles just before it,\n"
    "then the queued answer or the filler.";
constexpr const char* kFillerDoc =
    "Whether what went out for the status was a filler, the hold of the last\n"
    "command because nothing was queued.";
constexpr const char* kReasonDoc =
    "`None` when a command carrying the status's own sequence number went out;\n"
    "otherwise why none did.";
constexpr const char* kDepthDoc =
    "The driver's estimate of the commands queued on the controller after the status.";
constexpr const char* kAnsweredAtDoc =
    "When the I/O thread made the record, right after it answered the status (a\n"
    "superseded one: when its superseder was answered), in seconds of the clock\n"
    "time.monotonic() reads.";

// The all-null entry ends the table: CPython reads getsets until it meets a null name. The last
// column is a void* handed to the getter, hence the cast on each literal.
const PyGetSetDef kAnswerGetset[] = {
    {"seq", &py::get_field<StmoAnswerClass, &A::seq>, &py::set_read_only, kSeqDoc, const_cast<char*>("seq")},
    {"time_stamp", &py::get_field<StmoAnswerClass, &A::time_stamp>, &py::set_read_only, kTimeStampDoc,
     const_cast<char*>("time_stamp")},
    {"sent", &answer_sent, &py::set_read_only, kSentDoc, const_cast<char*>("sent")},
    {"filler", &py::get_field<StmoAnswerClass, &A::filler>, &py::set_read_only, kFillerDoc,
     const_cast<char*>("filler")},
    {"reason", &py::get_field<StmoAnswerClass, &A::reason>, &py::set_read_only, kReasonDoc,
     const_cast<char*>("reason")},
    {"depth", &py::get_field<StmoAnswerClass, &A::depth>, &py::set_read_only, kDepthDoc, const_cast<char*>("depth")},
    {"answered_at", &answer_answered_at, &py::set_read_only, kAnsweredAtDoc, const_cast<char*>("answered_at")},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Has to be kept in step with kAnswerGetset by hand: the same names, and types that match what the
// getters return.
constexpr py::Member kAnswerTyping[] = {
    py::property_member("seq", py::type_hint<std::uint32_t>),
    py::property_member("time_stamp", py::type_hint<std::uint32_t>),
    py::property_member("sent", py::kIntListType),
    py::property_member("filler", py::kBoolType),
    py::property_member("reason", py::type_hint<std::optional<NoAnswerReason>>),
    py::property_member("depth", py::type_hint<std::uint8_t>),
    py::property_member("answered_at", py::kFloatType),
};

// Positional patterns match the attributes in this order.
PyObject* make_match_args(const void*) {
  // The format needs one `s` per name, seven here; with too few the later names would be left out,
  // with too many the call would read arguments that were not passed.
  return Py_BuildValue("(sssssss)", "seq", "time_stamp", "sent", "filler", "reason", "depth", "answered_at");
}
const py::ClassAttr kAnswerAttrs[] = {{"__match_args__", &make_match_args, nullptr}};

PyObject* answer_str(PyObject* self) {
  return py::with_shared<StmoAnswerClass>(self, [](const A& a) { return py::text_object(status_answer_text(a)); });
}

const PyType_Slot kAnswerSlots[] = {
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&answer_str>)},
};

}  // namespace

const py::ClassSpec& StmoAnswerClass::spec() {
  return py::class_spec<StmoAnswerClass>(
      "StmoAnswer",
      {.doc = "What the I/O thread did with one status it handled: the commands that went\n"
              "out for it, or why none carrying its sequence number did. Made after the\n"
              "status was answered, so a status whose answer is still to come has none yet.",
       .slots = kAnswerSlots,
       .getset = kAnswerGetset,
       .attrs = kAnswerAttrs,
       .typing = kAnswerTyping});
}

}  // namespace kestrune::stmo
