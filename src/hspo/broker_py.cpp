/*
 * Lets Python start, stop and query the process-wide HSPO broker. The functions share one Slot and
 * reach it through lock_broker, whose guard they hold until they return, so starting, stopping and
 * querying never overlap. A broker moves from `current` to destruction after its join, or to
 * `retired` when nobody waits for it; the next initialisation joins the retired ones before it
 * binds. Waits run detached from the interpreter and can be interrupted by a signal, in which case
 * the functions return nullptr with the exception set.
 */
#include "hspo/broker_py.hpp"

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "py/args.hpp"
#include "py/convert.hpp"
#include "py/handle.hpp"
#include "runtime/log.hpp"
#include "thread_config_py.hpp"

namespace kestrune::hspo {

namespace {

// Upper bound of one wait for the lock, and so roughly how long a Ctrl-C can go unnoticed there.
constexpr auto kSignalSlice = std::chrono::milliseconds(100);
constexpr const char* kNotInitialized =
    "HSPO server not initialized. Please initialize the server before creating a driver.";

// The one broker of the process.  Brokers destroyed without waiting are kept
// until their threads are joined (at the next initialisation, or at exit),
// so the port is free again before a new broker binds it.
struct Slot {
  SlotLock mu;
  std::unique_ptr<Broker> current;
  std::vector<std::unique_ptr<Broker>> retired;
};

Slot& slot() {
  static Slot s;
  return s;
}

// Joins a broker whose thread was told to stop, detached and answering
// signals.  False (the broker handed back in `b`) when interrupted.
bool join_detached(std::unique_ptr<Broker>& b) {
  // The wait for the finished cell is the part that signals can interrupt. The join after it
  // cannot be, but by then the thread has reported its end. Taking the pointer by reference leaves
  // ownership with the caller on failure.
  if (py::wait_cell(b->finished(), std::nullopt) < 0) return false;
  py::detached([&] { b->join(); });
  return true;
}

// Call with the slot locked. A broker is popped only after its join, so an interrupted run keeps
// it and the ones before it for the next attempt.
bool reap_retired(Slot& s) {
  while (!s.retired.empty()) {
    if (!join_detached(s.retired.back())) return false;
    s.retired.pop_back();
  }
  return true;
}

// ---------------------------------------------------------------- initialize_broker

const char* const kInitParams[] = {"listen_on", "thread_config"};
// One entry for two parameters: it belongs to thread_config, as listen_on has to be given.
const char* const kInitDefaults[] = {"None"};
constexpr const py::Type* kInitTypes[] = {&py::kStrType, &py::type_hint<std::optional<ThreadConfig>>};
constexpr py::Signature kInitSig{"initialize_broker()", kInitParams, 2, 1, kInitDefaults, 0, kInitTypes};

PyObject* initialize_broker(PyObject** a) {
  std::string text;
  if (!py::arg(a[0], "listen_on", text)) return nullptr;
  std::optional<ThreadConfig> config;
  if (!extract_thread_config(a[1], config)) return nullptr;
  // Checked before the lock: a bad address is reported even while a broker runs.
  const auto addr = parse_socket_addr(text);
  if (!addr) {
    PyErr_SetString(PyExc_ValueError, "Invalid SocketAddr format for listen_on");
    return nullptr;
  }
  auto guard = lock_broker();
  if (!guard) return nullptr;
  Slot& s = slot();
  // A running broker is left as it is, even if the address or thread configuration of this call
  // differs.
  if (s.current) Py_RETURN_NONE;
  if (log::enabled(log::Level::Info)) {
    const std::string shown = addr->to_string();
    KLOG(log::Level::Info, kTarget, "Initializing HSPO broker", log::display("addr", shown));
  }
  // A retired broker may still hold the port, so this has to come before the start. If
  // interrupted, no new broker is created.
  if (!reap_retired(s)) return nullptr;
  std::unique_ptr<Broker> b = py::detached([&] { return Broker::start(*addr, config); });
  // The slot is filled only after a successful start; on failure it stays empty and a later call
  // can try again.
  if (!b) return raise_not_initialized();
  s.current = std::move(b);
  KLOG(log::Level::Info, kTarget, "HSPO broker initialized");
  Py_RETURN_NONE;
}

// ---------------------------------------------------------------- destroy_broker

const char* const kDestroyParams[] = {"wait_for_thread"};
const char* const kDestroyDefaults[] = {"True"};
constexpr const py::Type* kDestroyTypes[] = {&py::kBoolType};
constexpr py::Signature kDestroySig{"destroy_broker()", kDestroyParams, 1, 0, kDestroyDefaults, 0, kDestroyTypes};

PyObject* destroy_broker(PyObject** a) {
  bool wait = true;
  if (!py::arg_or(a[0], "wait_for_thread", wait)) return nullptr;
  auto guard = lock_broker();
  if (!guard) return nullptr;
  Slot& s = slot();
  // Taking the broker out first leaves the slot empty on each path below, so a later
  // initialize_broker starts a new one whether or not this wait completes.
  std::unique_ptr<Broker> b = std::move(s.current);
  if (!b) Py_RETURN_NONE;
  KLOG(log::Level::Info, kTarget, "Destroying HSPO broker");
  // Woken, so the thread ends now rather than at the end of its poll.
  b->request_stop();
  if (!wait) {
    s.retired.push_back(std::move(b));
    Py_RETURN_NONE;
  }
  // An interrupted wait retires the broker just like wait_for_thread=False; the stop request
  // stands and the join is left for later.
  if (!join_detached(b)) {
    s.retired.push_back(std::move(b));
    return nullptr;
  }
  // Read after the join, when the thread can no longer change it. A fault is only logged: Python
  // still gets None.
  if (const auto fault = b->fault()) {
    if (log::enabled(log::Level::Error)) {
      std::string shown;
      append_debug_quoted(shown, *fault);
      KLOG(log::Level::Error, kTarget, "HSPO broker thread panicked", log::display("error", shown));
    }
  } else {
    KLOG(log::Level::Info, kTarget, "HSPO broker thread exited cleanly");
  }
  Py_RETURN_NONE;
}

// ---------------------------------------------------------------- has_broker_errored

PyObject* has_broker_errored() {
  auto guard = lock_broker();
  if (!guard) return nullptr;
  // False covers both a broker without an error and no broker at all.
  return PyBool_FromLong(guard->broker && guard->broker->errored());
}

}  // namespace

// An uncontended lock is taken without detaching. Otherwise the wait runs in slices with the
// interpreter released, so a thread that holds the lock and needs the interpreter can proceed.
// Signals are checked between slices, once attached again. An empty result means a Python
// exception is set.
std::optional<BrokerGuard> lock_broker() {
  Slot& s = slot();
  std::unique_lock<SlotLock> lock(s.mu, std::try_to_lock);
  while (!lock.owns_lock()) {
    if (py::detached([&] { return lock.try_lock_for(kSignalSlice); })) break;
    if (PyErr_CheckSignals() < 0) return std::nullopt;
  }
  BrokerGuard g;
  // The raw pointer is null when no broker runs and may be used only while the guard holds the
  // lock, since destroy_broker needs that lock to take the broker away.
  g.broker = s.current.get();
  g.lock = std::move(lock);
  return g;
}

// Returning nullptr_t lets a caller with any pointer result write `return
// raise_not_initialized();`.
std::nullptr_t raise_not_initialized() {
  PyErr_SetString(PyExc_RuntimeError, kNotInitialized);
  return nullptr;
}

// Refers to the same Signature objects as the method definitions below, so a changed parameter
// list reaches both. has_broker_errored takes no arguments and has none.
const std::array<py::Member, 3> kBrokerTyping{
    py::function_member("initialize_broker", py::kNoneType, &kInitSig),
    py::function_member("destroy_broker", py::kNoneType, &kDestroySig),
    py::function_member("has_broker_errored", py::kBoolType),
};

PyMethodDef kInitializeBrokerDef = py::function<kInitSig, &initialize_broker>(
    "Initializes the global HSPO broker, binding a socket to `listen_on` and spawning a background listener "
    "thread.\n\n"
    "This must be called before creating any [`HspoReceiver`]. Calling it again after initialization is a no-op.");

PyMethodDef kDestroyBrokerDef = py::function<kDestroySig, &destroy_broker>(
    "Shuts down the global HSPO broker\n\n"
    "If `wait_for_thread` is `true`, this will block until the broker thread has fully exited.");

PyMethodDef kHasBrokerErroredDef = py::function_noargs<&has_broker_errored>(
    "has_broker_errored",
    "Checks if the HSPO broker thread has encountered an error.\n"
    "If this returns `true`, the broker is likely non-functional and should be destroyed and re-initialized.");

}  // namespace kestrune::hspo
