/*
 * Reads and waits on the completion states of sent requests and turns the results into Python
 * objects or exceptions. A queue keeps entries in push order with one response class, taken from
 * its first handle. Queue methods go through reading or writing, which borrow the queue for the
 * whole call, and then look at the entries' states: empty, a response or an error. Responses are
 * converted by the class's from_response_packet, errors raised by raise_rmi_error. Reading a
 * result leaves its entry in the queue; only prune and clear remove entries.
 */
#include "rmi/handle.hpp"

#include <cmath>

#include "py/args.hpp"
#include "py/bind.hpp"
#include "py/convert.hpp"
#include "rmi/errors_py.hpp"
#include "rmi/mod.hpp"
#include "runtime/log.hpp"

namespace kestrune::rmi {

namespace {

// cls is null for a queue that has had no push, hence the ValueError. The packet is first wrapped
// as its own Python object, then handed to the class, whose return value or exception goes
// straight to the caller.
PyObject* convert(PyObject* cls, const ResponsePacket& p) {
  if (!cls) {
    PyErr_SetString(PyExc_ValueError, "Cannot convert packet to Python object without a known type");
    return nullptr;
  }
  py::Ref pkt = py::Ref::steal(py::Conv<ResponsePacket>::to_py(p));
  if (!pkt) return nullptr;
  return PyObject_CallMethod(cls, "from_response_packet", "O", pkt.get());
}

// The state's value as Python: the converted response, or the raised error.
PyObject* read_state(const RmiHandleState& s, PyObject* cls) {
  const Completion* c = s.get();
  if (!c) return raise_rmi_error(RmiError::of(RmiErrorKind::NotFulfilled));
  // copy_out leaves the stored error in place, so reading the same state again raises again.
  if (const auto* e = std::get_if<RmiError>(c)) return raise_rmi_error(e->copy_out());
  return convert(cls, std::get<ResponsePacket>(*c));
}

PyObject* wait_read(const RmiHandleState& s, PyObject* cls, std::optional<time_util::Deadline> deadline) {
  // A negative result means a Python exception is already pending, so nothing is raised over it;
  // zero means the deadline passed. An empty deadline waits without a bound.
  const int r = py::wait_cell(s, deadline);
  if (r < 0) return nullptr;
  if (r == 0) return RmiHandleTraits::raise_timeout();
  return read_state(s, cls);
}

const RmiHandleValue& handle_of(PyObject* self) { return RmiHandleClass::value(self); }

// ---------------------------------------------------------------- RmiHandleQueue

using QueueRegion = py::RegionOf<RmiHandleQueueClass>;
QueueRegion* queue_of(PyObject* self) { return py::region<RmiHandleQueueClass>(self); }

// The shared borrow lasts until f returns, waits and calls into Python included. That keeps push,
// prune and clear from changing the deque while f iterates over it; a refused borrow ends the call
// before f runs.
template <class F>
PyObject* reading(PyObject* self, F&& f) {
  auto* r = queue_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  return f(static_cast<const RmiHandleQueueValue&>(r->value));
}
// As reading, but exclusive: f may change the entries and must not run while another call is still
// going through them.
template <class F>
PyObject* writing(PyObject* self, F&& f) {
  auto* r = queue_of(self);
  py::ExclusiveBorrow b(r->borrow());
  if (!b) return nullptr;
  return f(r->value);
}

constexpr py::Signature kQueueSig{"RmiHandleQueue.__new__()", nullptr, 0, 0};

std::optional<RmiHandleQueueValue> make_queue(PyObject**) { return RmiHandleQueueValue{}; }

// Gives an empty Ref with an exception set on failure. The string check matters because __name__
// can be any object on a custom class, while PyUnicode_Compare and %U in q_push need a str.
py::Ref class_name(PyObject* cls) {
  py::Ref n = py::Ref::steal(PyObject_GetAttrString(cls, "__name__"));
  if (n && !PyUnicode_Check(n.get())) {
    PyErr_SetString(PyExc_TypeError, "__name__ must be a string");
    return {};
  }
  return n;
}

constexpr py::Type kHandleArg = py::text_type("RmiHandle[_T]");
const char* const kHandleParams[] = {"handle"};
constexpr const py::Type* kPushSigTypes[] = {&kHandleArg};
constexpr py::Signature kPushSig{"push()", kHandleParams, 1, 1, nullptr, 0, kPushSigTypes};
PyObject* q_push(PyObject* self, PyObject** a) {
  if (!py::is_instance<RmiHandleClass>(a[0])) {
    py::raise_not_instance(a[0], "RmiHandle");
    py::add_note("handle");
    return nullptr;
  }
  const RmiHandleValue& h = handle_of(a[0]);
  return writing(self, [&](RmiHandleQueueValue& q) -> PyObject* {
    // The first push fixes the class for the queue's lifetime: no method resets it, even when the
    // entries are gone.
    if (!q.response_class) {
      q.response_class = py::Ref::borrow(h.response_class.get());
    } else if (q.response_class.get() != h.response_class.get()) {
      // Different class objects still match when their names are equal, as with a class defined
      // twice. The queue keeps converting with the class of its first handle.
      py::Ref mine = class_name(q.response_class.get());
      if (!mine) return nullptr;
      py::Ref theirs = class_name(h.response_class.get());
      if (!theirs) return nullptr;
      const int eq = PyUnicode_Compare(mine.get(), theirs.get());
      // PyUnicode_Compare gives -1 both for less-than and for failure, so only a pending exception
      // tells them apart.
      if (eq == -1 && PyErr_Occurred()) return nullptr;
      if (eq != 0) {
        PyErr_Format(PyExc_TypeError, "Mismatched response handle types: expected %U, got %U", mine.get(),
                     theirs.get());
        return nullptr;
      }
    }
    q.entries.push_back(h.entry);
    Py_RETURN_NONE;
  });
}

const char* const kPacketParams[] = {"packet"};
constexpr const py::Type* kPacketSigTypes[] = {&py::type_hint<ResponsePacket>};
constexpr py::Signature kPacketSig{"packet_into_py()", kPacketParams, 1, 1, nullptr, 0, kPacketSigTypes};
PyObject* q_packet_into_py(PyObject* self, PyObject** a) {
  ResponsePacket p;
  if (!py::arg(a[0], "packet", p)) return nullptr;
  return reading(self, [&](const RmiHandleQueueValue& q) { return convert(q.response_class.get(), p); });
}

PyObject* q_handles(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) -> PyObject* {
    py::Ref list = py::Ref::steal(PyList_New(0));
    if (!list || !q.response_class) return list.release();
    for (const HandleEntry& e : q.entries) {
      py::Ref h = py::Ref::steal(make_handle(e, q.response_class.get()));
      if (!h || PyList_Append(list.get(), h.get()) < 0) return nullptr;
    }
    return list.release();
  });
}

// Appends the conversion of `p`; a failed conversion is left out.
bool append_converted(PyObject* list, PyObject* cls, const ResponsePacket& p) {
  py::Ref o = py::Ref::steal(convert(cls, p));
  if (!o) {
    // The conversion's exception is dropped, so the list can end up shorter than the entries and
    // positions need not line up. Three responses with a failing second give a list of two. False
    // is kept for a failed append, whose exception stays set.
    PyErr_Clear();
    return true;
  }
  return PyList_Append(list, o.get()) == 0;
}

PyObject* q_responses(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) -> PyObject* {
    py::Ref list = py::Ref::steal(PyList_New(0));
    if (!list) return nullptr;
    for (const HandleEntry& e : q.entries) {
      const Completion* c = e.state->get();
      if (!c || c->index() != 0) continue;
      if (!append_converted(list.get(), q.response_class.get(), std::get<0>(*c))) return nullptr;
    }
    return list.release();
  });
}

// Waits for every entry under one deadline.  Returns 1 all set with
// responses, 0 with `err` set to the first failure, -1 Python error.
int wait_all_until(const RmiHandleQueueValue& q, std::optional<time_util::Deadline> d, RmiError& err) {
  // The deadline is one point in time for all: with 10 seconds given and 7 spent on the first
  // entry, the others share the remaining 3. Entries are taken in push order, so an error already
  // stored in a later one shows only after those before it are set.
  for (const HandleEntry& e : q.entries) {
    const int r = py::wait_cell(*e.state, d);
    if (r < 0) return -1;
    if (r == 0) {
      err = RmiError::of(RmiErrorKind::Timeout);
      return 0;
    }
    const Completion* c = e.state->get();
    if (const auto* x = std::get_if<RmiError>(c)) {
      err = x->copy_out();
      return 0;
    }
  }
  return 1;
}

PyObject* wait_all_py(const RmiHandleQueueValue& q, std::optional<time_util::Deadline> d) {
  RmiError err;
  const int r = wait_all_until(q, d, err);
  if (r < 0) return nullptr;
  if (r == 0) return raise_rmi_error(err);
  py::Ref list = py::Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  // Reached only when each entry was found set with a response, so get and std::get<0> need no
  // test. The shared borrow held by the caller keeps the entries unchanged since the wait.
  for (const HandleEntry& e : q.entries) {
    if (!append_converted(list.get(), q.response_class.get(), std::get<0>(*e.state->get()))) return nullptr;
  }
  return list.release();
}

const char* const kTimeoutParams[] = {"timeout_secs"};
constexpr const py::Type* kQueueWaitAllSigTypes[] = {&py::kWaitSecsType};
constexpr py::Signature kQueueWaitAllSig{"wait_all_timeout()", kTimeoutParams, 1, 1, nullptr, 0, kQueueWaitAllSigTypes};
PyObject* q_wait_all_timeout(PyObject* self, PyObject** a) {
  std::optional<time_util::Deadline> d;
  if (!py::wait_deadline_arg(a[0], d)) return nullptr;
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_all_py(q, d); });
}
PyObject* q_wait_all(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_all_py(q, std::nullopt); });
}

// Waits on the first unset entry in push order, not on whichever finishes first: with states set,
// unset, unset it takes the second even if the third completes sooner. The entry stays queued, and
// the next call skips it once it is set.
PyObject* wait_next_py(const RmiHandleQueueValue& q, std::optional<time_util::Deadline> d) {
  for (const HandleEntry& e : q.entries) {
    if (e.state->is_set()) continue;
    return wait_read(*e.state, q.response_class.get(), d);
  }
  // An empty queue ends here as well as one with every entry set.
  return raise_rmi_error(RmiError::of(RmiErrorKind::NotFulfilled));
}
constexpr const py::Type* kQueueWaitNextSigTypes[] = {&py::kWaitSecsType};
constexpr py::Signature kQueueWaitNextSig{"wait_next_timeout()", kTimeoutParams, 1, 1, nullptr, 0,
                                          kQueueWaitNextSigTypes};
PyObject* q_wait_next_timeout(PyObject* self, PyObject** a) {
  std::optional<time_util::Deadline> d;
  if (!py::wait_deadline_arg(a[0], d)) return nullptr;
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_next_py(q, d); });
}
PyObject* q_wait_next(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_next_py(q, std::nullopt); });
}

// An empty queue gives True, and a stored error counts as set.
PyObject* q_all_set(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) -> PyObject* {
    for (const HandleEntry& e : q.entries)
      if (!e.state->is_set()) Py_RETURN_FALSE;
    Py_RETURN_TRUE;
  });
}

PyObject* q_prune(PyObject* self) {
  return writing(self, [&](RmiHandleQueueValue& q) -> PyObject* {
    // Errors are dropped along with responses, unraised, so results must be read before pruning.
    // Handles made from the same entries hold their own copies and are unaffected.
    std::erase_if(q.entries, [](const HandleEntry& e) { return e.state->is_set(); });
    Py_RETURN_NONE;
  });
}

PyObject* q_raise_errors(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) -> PyObject* {
    for (const HandleEntry& e : q.entries) {
      const Completion* c = e.state->get();
      // Stops here to keep to push order: with response, unset, error the call returns None, and
      // the error is reached only once the middle entry is set.
      if (!c) break;
      if (const auto* x = std::get_if<RmiError>(c)) return raise_rmi_error(x->copy_out());
    }
    Py_RETURN_NONE;
  });
}

PyObject* q_clear(PyObject* self) {
  return writing(self, [&](RmiHandleQueueValue& q) -> PyObject* {
    q.entries.clear();
    Py_RETURN_NONE;
  });
}

const PyMethodDef kQueueMethods[] = {
    py::method<kPushSig, &q_push>(),
    py::method<kPacketSig, &q_packet_into_py>(),
    py::method_noargs<&q_handles>("handles"),
    py::method_noargs<&q_responses>("responses"),
    py::method<kQueueWaitAllSig, &q_wait_all_timeout>(),
    py::method_noargs<&q_wait_all>("wait_all"),
    py::method<kQueueWaitNextSig, &q_wait_next_timeout>(),
    py::method_noargs<&q_wait_next>("wait_next"),
    py::method_noargs<&q_all_set>("all_set"),
    py::method_noargs<&q_prune>("prune"),
    py::method_noargs<&q_raise_errors>("raise_errors"),
    py::method_noargs<&q_clear>("clear"),
    py::class_getitem_def(),
    {nullptr, nullptr, 0, nullptr},
};

constexpr py::Type kResponse = py::text_type("_T");
constexpr py::Type kResponses = py::text_type("list[_T]");
constexpr py::Type kHandles = py::text_type("list[RmiHandle[_T]]");
constexpr const char* kRaisesAllSet = "RuntimeError: \"Response has not been fulfilled yet\" when every entry is set.";
// Points at the same signature objects as kQueueMethods, so a method's parameters change in one
// place; the names and texts here must be kept in step by hand.
constexpr py::Member kQueueTyping[] = {
    py::method_member("push", py::kNoneType, &kPushSig,
                      "Appends a handle; its response class must be the queue's, which the first handle sets.",
                      {"TypeError: \"Mismatched response handle types: ...\" for a handle of another response "
                       "class."}),
    py::method_member("packet_into_py", kResponse, &kPacketSig,
                      "The response of the queue's class that `packet` holds."),
    py::method_member("handles", kHandles, nullptr, "A handle for each entry, in push order."),
    py::method_member("responses", kResponses, nullptr,
                      "The responses in now, in push order; unset and failed entries are left out."),
    py::method_member("wait_all_timeout", kResponses, &kQueueWaitAllSig,
                      "Waits for every entry within one deadline `timeout_secs` away and gives their responses; "
                      "raises the first error or the time-out.",
                      {kRaisesTimeout, kRaisesFailed}),
    py::method_member("wait_all", kResponses, nullptr,
                      "Waits for every entry, without a bound, and gives their responses; raises the first error.",
                      {kRaisesFailed}),
    py::method_member("wait_next_timeout", kResponse, &kQueueWaitNextSig,
                      "Waits at most `timeout_secs` seconds for the first entry not yet set and gives its response.",
                      {kRaisesAllSet, kRaisesTimeout, kRaisesFailed}),
    py::method_member("wait_next", kResponse, nullptr,
                      "Waits for the first entry not yet set and gives its response; raises if every entry is set.",
                      {kRaisesAllSet, kRaisesFailed}),
    py::method_member("all_set", py::kBoolType, nullptr, "Whether every entry has its response or its error."),
    py::method_member("prune", py::kNoneType, nullptr, "Drops the entries that are set and keeps the rest in order."),
    py::method_member("raise_errors", py::kNoneType, nullptr,
                      "Raises the first error stored before the first entry not yet set; never waits.",
                      {kRaisesFailed}),
    py::method_member("clear", py::kNoneType, nullptr, "Drops every entry; the queue keeps its response class."),
};

const PyType_Slot kQueueSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<RmiHandleQueueClass, kQueueSig, &make_queue>)},
};

}  // namespace

PyObject* RmiHandleTraits::read(const Value& v) { return read_state(*v.entry.state, v.response_class.get()); }

PyObject* RmiHandleTraits::raise_timeout() { return raise_rmi_error(RmiError::of(RmiErrorKind::Timeout)); }

// The caller keeps its own reference to cls, and the entry is a copy, so q_handles can build fresh
// handles for the same state on each call.
PyObject* make_handle(HandleEntry entry, PyObject* cls) {
  return py::wrap<RmiHandleClass>(RmiHandleValue{std::move(entry), py::Ref::borrow(cls)});
}

const py::ClassSpec& RmiHandleQueueClass::spec() {
  return py::class_spec<RmiHandleQueueClass>(
      "RmiHandleQueue",
      {.signature = &kQueueSig,
       .slots = kQueueSlots,
       .methods = kQueueMethods,
       .typing = kQueueTyping,
       .type_params = "_T",
       .summary = "The handles of several requests of one response class, to wait on and read together."});
}

}  // namespace kestrune::rmi
