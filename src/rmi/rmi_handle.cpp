/*
 * Lets Python code poll, wait for and read the outcome of RMI requests, singly through a handle or
 * in push order through a queue. Both reach a shared completion state that holds either a response
 * packet or an error. Waiting goes through wait_state, which releases the interpreter lock; a
 * response is then converted by the handle's response class, and an error is raised. Handles are
 * frozen and read directly, while queue methods take a shared or exclusive borrow for their whole
 * run.
 */
#include "rmi/rmi_handle.hpp"

#include <cmath>

#include "runtime/log.hpp"
#include "py/args.hpp"
#include "py/convert.hpp"

namespace kestrune::rmi {

namespace {

// Upper bound on one uninterrupted sleep in wait_state, and so on how long a pending signal such
// as Ctrl-C waits to be noticed.
constexpr auto kSignalSlice = std::chrono::milliseconds(100);

// `timeout_secs` of the timed waits: NaN, negative or huge means no bound.
bool timeout_arg(PyObject* o, std::optional<time_util::Deadline>& out) {
  double secs = 0;
  if (!py::arg(o, "timeout_secs", secs)) return false;
  // NaN needs its own test because every ordered comparison with it is false, and converting it to
  // an integer below would be undefined. Infinity is caught by the upper limit. Zero passes
  // through and gives a deadline of now, which amounts to a poll.
  if (std::isnan(secs) || secs < 0 || secs >= 18446744073709551616.0) {
    out.reset();
    return true;
  }
  // Beyond a century the deadline would not fit the clock anyway.
  if (secs > 3.0e9) {
    out.reset();
    return true;
  }
  const double whole = std::floor(secs);
  // Whole seconds are scaled as integers so that only the fraction is rounded: 1.25 gives
  // 1,000,000,000 + 250,000,000 ns. The cap above keeps the product at or below 3e18, inside the
  // int64 range of about 9.2e18.
  const auto ns = static_cast<std::int64_t>(whole) * 1'000'000'000 +
                  static_cast<std::int64_t>(std::nearbyint((secs - whole) * 1e9));
  out = time_util::deadline_after(std::chrono::nanoseconds(ns));
  return true;
}

PyObject* convert(PyObject* cls, const ResponsePacket& p) {
  // A queue has no class until its first push, so a null class is an ordinary case here and
  // becomes a ValueError.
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
  // A null completion means the request is still pending. Reading does not consume the completion,
  // so the same state can be read again.
  const Completion* c = s.get();
  if (!c) return raise_rmi_error(RmiError::of(RmiErrorKind::NotFulfilled));
  if (const auto* e = std::get_if<RmiError>(c)) return raise_rmi_error(e->copy_out());
  return convert(cls, std::get<ResponsePacket>(*c));
}

// Waits, then reads.  -1: exception set.
PyObject* wait_read(const RmiHandleState& s, PyObject* cls, std::optional<time_util::Deadline> deadline) {
  // wait_state has already set the exception when it returns -1, so only the timeout case raises
  // one here.
  const int r = wait_state(s, deadline);
  if (r < 0) return nullptr;
  if (r == 0) return raise_rmi_error(RmiError::of(RmiErrorKind::Timeout));
  return read_state(s, cls);
}

std::optional<time_util::Deadline> after_secs(std::int64_t secs) {
  return time_util::deadline_after(std::chrono::seconds(secs));
}

// ---------------------------------------------------------------- RmiHandle

const RmiHandleValue& handle_of(PyObject* self) { return py::region<RmiHandleClass>(self)->value; }

PyObject* h_is_set(PyObject* self) { return PyBool_FromLong(handle_of(self).entry.state->is_set()); }
PyObject* h_get(PyObject* self) {
  const auto& h = handle_of(self);
  return read_state(*h.entry.state, h.response_class.get());
}
PyObject* h_wait(PyObject* self) {
  const auto& h = handle_of(self);
  // This wait does have a bound: 100000 seconds is about 27.8 hours, after which it raises
  // Timeout. The queue's untimed waits pass no deadline at all.
  return wait_read(*h.entry.state, h.response_class.get(), after_secs(100000));
}
const char* const kTimeoutParams[] = {"timeout_secs"};
constexpr py::Signature kHandleWaitSig{"wait_timeout()", kTimeoutParams, 1, 1};
PyObject* h_wait_timeout(PyObject* self, PyObject** a) {
  std::optional<time_util::Deadline> d;
  if (!timeout_arg(a[0], d)) return nullptr;
  const auto& h = handle_of(self);
  return wait_read(*h.entry.state, h.response_class.get(), d);
}
PyObject* h_timestamp(PyObject* self) {
  const auto& s = *handle_of(self).entry.state;
  // The timestamp is read only once the state is set; until then Python gets None.
  if (!s.is_set()) Py_RETURN_NONE;
  return PyFloat_FromDouble(time_util::to_unix_seconds(s.timestamp()));
}

// Makes subscription such as RmiHandle[X] produce a generic alias for annotations; the key has no
// effect on behaviour at run time.
PyObject* class_getitem(PyObject* cls, PyObject* key) noexcept { return Py_GenericAlias(cls, key); }

const PyMethodDef kHandleMethods[] = {
    py::method_noargs("is_set", &py::noargs_method<&h_is_set>, "is_set($self)\n--\n\n"),
    py::method_noargs("get", &py::noargs_method<&h_get>, "get($self)\n--\n\n"),
    py::method_fast("wait_timeout", &py::fast_method<kHandleWaitSig, &h_wait_timeout>,
                    "wait_timeout($self, timeout_secs)\n--\n\n"),
    py::method_noargs("wait", &py::noargs_method<&h_wait>, "wait($self)\n--\n\n"),
    py::method_noargs("timestamp", &py::noargs_method<&h_timestamp>, "timestamp($self)\n--\n\n"),
    {"__class_getitem__", &class_getitem, METH_O | METH_CLASS, "__class_getitem__($cls, key)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

py::TypeCell g_handle_cell;

// ---------------------------------------------------------------- RmiHandleQueue

using QueueRegion = py::RegionOf<RmiHandleQueueClass>;
// Gives the raw region without a borrow. Queue methods go through reading or writing instead of
// touching the value directly.
QueueRegion* queue_of(PyObject* self) { return py::region<RmiHandleQueueClass>(self); }

// Runs f under a shared borrow that lasts until f returns, including waits that release the
// interpreter lock. That keeps push, prune and clear from changing the deque while another call
// iterates over it. If the borrow is refused, f is not run.
template <class F>
PyObject* reading(PyObject* self, F&& f) {
  auto* r = queue_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  return f(static_cast<const RmiHandleQueueValue&>(r->value));
}
// The counterpart for changes: f gets a mutable value and runs only if no conflicting borrow is
// held, for instance by a wait_all in another thread.
template <class F>
PyObject* writing(PyObject* self, F&& f) {
  auto* r = queue_of(self);
  py::ExclusiveBorrow b(r->borrow());
  if (!b) return nullptr;
  return f(r->value);
}

PyObject* q_new(PyTypeObject* sub, PyObject* args, PyObject* kwargs) noexcept {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    static constexpr py::Signature sig{"RmiHandleQueue.__new__()", nullptr, 0, 0};
    // The signature accepts no arguments; the array has one element because C++ has no zero-length
    // arrays.
    PyObject* a[1];
    if (!py::parse_args(sig, args, kwargs, a)) return nullptr;
    return py::wrap_as<RmiHandleQueueClass>(sub, RmiHandleQueueValue{});
  });
}

py::Ref class_name(PyObject* cls) {
  py::Ref n = py::Ref::steal(PyObject_GetAttrString(cls, "__name__"));
  if (n && !PyUnicode_Check(n.get())) {
    PyErr_SetString(PyExc_TypeError, "__name__ must be a string");
    return {};
  }
  return n;
}

const char* const kHandleParams[] = {"handle"};
constexpr py::Signature kPushSig{"push()", kHandleParams, 1, 1};
PyObject* q_push(PyObject* self, PyObject** a) {
  // The type check must come first, since handle_of treats the object's memory as a handle region.
  if (!py::is_instance<RmiHandleClass>(a[0])) {
    py::raise_not_instance(a[0], "RmiHandle");
    py::add_note("handle");
    return nullptr;
  }
  const RmiHandleValue& h = handle_of(a[0]);
  return writing(self, [&](RmiHandleQueueValue& q) -> PyObject* {
    // The first push fixes the queue's response class. Neither clear nor prune resets it, so an
    // emptied queue still rejects handles of a differently named class.
    if (!q.response_class) {
      q.response_class = py::Ref::borrow(h.response_class.get());
    } else if (q.response_class.get() != h.response_class.get()) {
      py::Ref mine = class_name(q.response_class.get());
      if (!mine) return nullptr;
      py::Ref theirs = class_name(h.response_class.get());
      if (!theirs) return nullptr;
      // Different class objects with equal names are accepted, and the queue keeps the class it
      // saw first. PyUnicode_Compare returns -1 both for "less than" and for failure, so only
      // PyErr_Occurred tells them apart.
      const int eq = PyUnicode_Compare(mine.get(), theirs.get());
      if (eq == -1 && PyErr_Occurred()) return nullptr;
      if (eq != 0) {
        PyErr_Format(PyExc_TypeError, "Mismatched response handle types: expected %U, got %U", mine.get(),
                     theirs.get());
        return nullptr;
      }
    }
    // The entry is copied, so the pushed handle stays usable and refers to the same state.
    q.entries.push_back(h.entry);
    Py_RETURN_NONE;
  });
}

const char* const kPacketParams[] = {"packet"};
constexpr py::Signature kPacketSig{"packet_into_py()", kPacketParams, 1, 1};
PyObject* q_packet_into_py(PyObject* self, PyObject** a) {
  ResponsePacket p;
  if (!py::arg(a[0], "packet", p)) return nullptr;
  return reading(self, [&](const RmiHandleQueueValue& q) { return convert(q.response_class.get(), p); });
}

PyObject* q_handles(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) -> PyObject* {
    py::Ref list = py::Ref::steal(PyList_New(0));
    // Without a class nothing was ever pushed, so the empty list is returned; if the allocation
    // failed, release hands back null with the error set.
    if (!list || !q.response_class) return list.release();
    for (const HandleEntry& e : q.entries) {
      // New handles are bound to the queue's class, which may be a different object from the
      // pushed handle's class if only the names matched.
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
    // The exception must be cleared, because returning a list with an error still set makes the
    // interpreter raise SystemError. Result lists can therefore be shorter than the queue.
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
      // Index 0 is the response alternative. Pending and failed entries are skipped without
      // waiting or raising.
      if (!c || c->index() != 0) continue;
      if (!append_converted(list.get(), q.response_class.get(), std::get<0>(*c))) return nullptr;
    }
    return list.release();
  });
}

// Waits for every entry under one deadline.  Returns 1 all set with
// responses, 0 with `err` set to the first failure, -1 Python error.
int wait_all_until(const RmiHandleQueueValue& q, std::optional<time_util::Deadline> d, RmiError& err) {
  for (const HandleEntry& e : q.entries) {
    // The deadline is absolute, so entries share one budget: with 2 s in total, a first entry
    // taking 1.5 s leaves 0.5 s for the second. An entry that is already set succeeds even after
    // the deadline. A failure further back is noticed only once the entries before it are done.
    const int r = wait_state(*e.state, d);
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
  // This second pass runs only after every entry proved to hold a response, so std::get<0> cannot
  // meet an error. An empty queue yields an empty list.
  for (const HandleEntry& e : q.entries) {
    if (!append_converted(list.get(), q.response_class.get(), std::get<0>(*e.state->get()))) return nullptr;
  }
  return list.release();
}

constexpr py::Signature kQueueWaitAllSig{"wait_all_timeout()", kTimeoutParams, 1, 1};
PyObject* q_wait_all_timeout(PyObject* self, PyObject** a) {
  std::optional<time_util::Deadline> d;
  if (!timeout_arg(a[0], d)) return nullptr;
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_all_py(q, d); });
}
PyObject* q_wait_all(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_all_py(q, std::nullopt); });
}

PyObject* wait_next_py(const RmiHandleQueueValue& q, std::optional<time_util::Deadline> d) {
  for (const HandleEntry& e : q.entries) {
    // Picks the first pending entry in push order, not the first to finish: with set, pending,
    // pending it waits on the second even if the third completes sooner. The entry stays queued,
    // and the next call passes over it once set. An empty or fully set queue raises NotFulfilled.
    if (e.state->is_set()) continue;
    return wait_read(*e.state, q.response_class.get(), d);
  }
  return raise_rmi_error(RmiError::of(RmiErrorKind::NotFulfilled));
}
constexpr py::Signature kQueueWaitNextSig{"wait_next_timeout()", kTimeoutParams, 1, 1};
PyObject* q_wait_next_timeout(PyObject* self, PyObject** a) {
  std::optional<time_util::Deadline> d;
  if (!timeout_arg(a[0], d)) return nullptr;
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_next_py(q, d); });
}
PyObject* q_wait_next(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) { return wait_next_py(q, std::nullopt); });
}

// An empty queue counts as all set and gives True.
PyObject* q_all_set(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) -> PyObject* {
    for (const HandleEntry& e : q.entries)
      if (!e.state->is_set()) Py_RETURN_FALSE;
    Py_RETURN_TRUE;
  });
}

PyObject* q_prune(PyObject* self) {
  return writing(self, [&](RmiHandleQueueValue& q) -> PyObject* {
    // Drops failed entries as well as answered ones, so raise_errors can no longer report a
    // failure once it has been pruned.
    std::erase_if(q.entries, [](const HandleEntry& e) { return e.state->is_set(); });
    Py_RETURN_NONE;
  });
}

PyObject* q_raise_errors(PyObject* self) {
  return reading(self, [&](const RmiHandleQueueValue& q) -> PyObject* {
    for (const HandleEntry& e : q.entries) {
      const Completion* c = e.state->get();
      // The scan ends at the first pending entry, so with response, pending, error it returns None
      // and the error surfaces only after the second entry completes.
      if (!c) break;
      if (const auto* x = std::get_if<RmiError>(c)) return raise_rmi_error(x->copy_out());
    }
    Py_RETURN_NONE;
  });
}

PyObject* q_clear(PyObject* self) {
  return writing(self, [&](RmiHandleQueueValue& q) -> PyObject* {
    // Only the queue's entries go; handles held elsewhere keep their state, and the response class
    // stays fixed.
    q.entries.clear();
    Py_RETURN_NONE;
  });
}

const PyMethodDef kQueueMethods[] = {
    py::method_fast("push", &py::fast_method<kPushSig, &q_push>, "push($self, handle)\n--\n\n"),
    py::method_fast("packet_into_py", &py::fast_method<kPacketSig, &q_packet_into_py>,
                    "packet_into_py($self, packet)\n--\n\n"),
    py::method_noargs("handles", &py::noargs_method<&q_handles>, "handles($self)\n--\n\n"),
    py::method_noargs("responses", &py::noargs_method<&q_responses>, "responses($self)\n--\n\n"),
    py::method_fast("wait_all_timeout", &py::fast_method<kQueueWaitAllSig, &q_wait_all_timeout>,
                    "wait_all_timeout($self, timeout_secs)\n--\n\n"),
    py::method_noargs("wait_all", &py::noargs_method<&q_wait_all>, "wait_all($self)\n--\n\n"),
    py::method_fast("wait_next_timeout", &py::fast_method<kQueueWaitNextSig, &q_wait_next_timeout>,
                    "wait_next_timeout($self, timeout_secs)\n--\n\n"),
    py::method_noargs("wait_next", &py::noargs_method<&q_wait_next>, "wait_next($self)\n--\n\n"),
    py::method_noargs("all_set", &py::noargs_method<&q_all_set>, "all_set($self)\n--\n\n"),
    py::method_noargs("prune", &py::noargs_method<&q_prune>, "prune($self)\n--\n\n"),
    py::method_noargs("raise_errors", &py::noargs_method<&q_raise_errors>, "raise_errors($self)\n--\n\n"),
    py::method_noargs("clear", &py::noargs_method<&q_clear>, "clear($self)\n--\n\n"),
    {"__class_getitem__", &class_getitem, METH_O | METH_CLASS, "__class_getitem__($cls, key)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Only the queue supplies a constructor slot. RmiHandle's spec lists none, and its instances come
// from make_handle.
const PyType_Slot kQueueSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&q_new)},
};

py::TypeCell g_queue_cell;

}  // namespace

int wait_state(const RmiHandleState& s, std::optional<time_util::Deadline> deadline) {
  // Already finished requests return here without giving up the interpreter lock.
  if (s.is_set()) return 1;
  // A loopback or LAN answer often lands within microseconds: spin briefly
  // before paying for a sleep and a wake-up.
  {
    bool set = false;
    Py_BEGIN_ALLOW_THREADS
    const auto spin_end = time_util::MonoClock::now() + std::chrono::microseconds(30);
    // The spin ends at the earlier of 30 microseconds and the caller's deadline. The do-while
    // still checks the state once if the deadline has already passed.
    const auto until = deadline && *deadline < spin_end ? *deadline : spin_end;
    do {
      set = s.is_set();
    } while (!set && time_util::MonoClock::now() < until);
    Py_END_ALLOW_THREADS
    if (set) return 1;
  }
  for (;;) {
    const auto slice_end = time_util::MonoClock::now() + kSignalSlice;
    // Each sleep ends at the slice or the deadline, whichever comes first: a deadline 250 ms away
    // gives sleeps of about 100, 100 and 50 ms.
    const auto until = deadline && *deadline < slice_end ? *deadline : slice_end;
    // Declared outside the macro pair because Py_BEGIN_ALLOW_THREADS opens a block that
    // Py_END_ALLOW_THREADS closes.
    bool set;
    Py_BEGIN_ALLOW_THREADS
    set = s.wait_until(until);
    Py_END_ALLOW_THREADS
    if (set) return 1;
    // The state is checked once more at expiry, so a completion landing just after the sleep ended
    // is reported as set and not as a timeout.
    if (deadline && time_util::expired(*deadline)) return s.is_set() ? 1 : 0;
    // Only the main thread runs handlers; elsewhere this is a cheap no-op.
    if (PyErr_CheckSignals() < 0) return -1;
  }
}

PyObject* make_handle(HandleEntry entry, PyObject* cls) {
  return py::wrap<RmiHandleClass>(RmiHandleValue{std::move(entry), py::Ref::borrow(cls)});
}

const py::ClassSpec& RmiHandleClass::spec() {
  // Built on the first call and shared afterwards, so every caller sees the same spec and the same
  // type cell.
  static const py::ClassSpec s{
      .name = "RmiHandle",
      .doc = "",
      .data_size = static_cast<int>(sizeof(py::RegionOf<RmiHandleClass>)),
      .dealloc = &py::dealloc<RmiHandleClass>,
      .methods = kHandleMethods,
      .cell = &g_handle_cell,
  };
  return s;
}

const py::ClassSpec& RmiHandleQueueClass::spec() {
  static const py::ClassSpec s{
      .name = "RmiHandleQueue",
      .doc = "RmiHandleQueue()\n--\n\n",
      .data_size = static_cast<int>(sizeof(py::RegionOf<RmiHandleQueueClass>)),
      .dealloc = &py::dealloc<RmiHandleQueueClass>,
      .slots = kQueueSlots,
      .methods = kQueueMethods,
      .cell = &g_queue_cell,
  };
  return s;
}

}  // namespace kestrune::rmi
