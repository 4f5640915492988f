/*
 * Lets Python code answer a driver's robot statuses itself, as a context manager. Entering sets a
 * flag in the state shared with the I/O thread and leaving clears it; waiting and sending are
 * refused while it is clear. In between, the caller alternates a blocking wait, which drains the
 * thread's responses and takes the newest status, with a send that queues one command for the
 * thread. The flag belongs to the connection, so loop objects over one driver share it. Each call
 * borrows the loop before the driver.
 */
#include "stmo/control_loop_py.hpp"

#include <algorithm>
#include <chrono>
#include <memory>

#include "py/args.hpp"
#include "py/bind.hpp"
#include "stmo/driver.hpp"
#include "stmo/errors_py.hpp"
#include "stmo/handle.hpp"
#include "stmo/packets_py.hpp"
#include "sync/notify_event.hpp"

namespace kestrune::stmo {

namespace {

using namespace std::chrono_literals;
using Clock = time_util::MonoClock;

// Longest stretch a wait runs before Python signals are checked. It bounds the delay of a Ctrl-C,
// not the timeout.
constexpr auto kSignalSlice = 100ms;

using LoopRegion = py::RegionOf<StmoControlLoopClass>;
LoopRegion* loop_of(PyObject* self) { return py::region<StmoControlLoopClass>(self); }

PyObject* raise_kind(StmoErrorKind k) { return raise_stmo_error(StmoError::of(k)); }

// The acquire load pairs with the release store in `set_active`. Both helpers dereference the
// connection, so callers test `core.connection` first.
bool loop_active(const StmoConnection& c) {
  return c.io.shared()->control.control_loop_active.load(std::memory_order_acquire);
}

void set_active(StmoConnection& c, bool on) {
  c.io.shared()->control.control_loop_active.store(on, std::memory_order_release);
}

// The loop's own borrow (shared or exclusive), then the driver's exclusive
// one: `f(core)` with both held.
template <class LoopBorrow, class F>
PyObject* on_driver(PyObject* self, F&& f) {
  // `lb` lives until the driver call returns, so the loop stays borrowed for the whole of `f`. A
  // refused loop borrow returns before the driver is touched.
  auto* r = loop_of(self);
  LoopBorrow lb(r->borrow());
  if (!lb) return nullptr;
  return StmoDriver::exclusive(r->value.driver.get(), f);
}

// Needs a connection but not a started session; `l_send_command` tests `started` itself. The new
// reference to `self` is what the `with` statement binds.
PyObject* l_enter(PyObject* self) {
  return on_driver<py::SharedBorrow>(self, [self](StmoDriverCore& core) -> PyObject* {
    if (!core.connection) return raise_kind(StmoErrorKind::NotConnected);
    set_active(*core.connection, true);
    return Py_NewRef(self);
  });
}

const char* const kExitParams[] = {"_exc_type", "_exc_value", "_traceback"};
constexpr py::Type kExcType = py::text_type("type[BaseException] | None");
constexpr py::Type kExcValue = py::text_type("BaseException | None");
constexpr py::Type kTraceback = py::text_type("types.TracebackType | None");
constexpr const py::Type* kExitTypes[] = {&kExcType, &kExcValue, &kTraceback};
constexpr py::Signature kExitSig{"__exit__()", kExitParams, 3, 3, nullptr, 0, kExitTypes};

// A connection that is already gone is no error here, so leaving the block after a disconnect
// doesn't replace the block's own exception. Returning None, which is falsy, makes Python re-raise
// that exception.
PyObject* l_exit(PyObject* self, PyObject**) {
  return on_driver<py::ExclusiveBorrow>(self, [](StmoDriverCore& core) -> PyObject* {
    if (core.connection) set_active(*core.connection, false);
    Py_RETURN_NONE;
  });
}

// The newest queued status as a new object; the older ones stay queued.
PyObject* take_newest(StmoDriverCore& core) {
  // Converted before it is popped: if building the object fails, the status stays queued for a
  // later call. `statuses` must not be empty, since `back()` on an empty container is undefined.
  PyObject* o = robot_status_into_py(core.statuses.back());
  if (o) core.statuses.pop_back();
  return o;
}

const char* const kTimeoutParam[] = {"timeout_secs"};
constexpr const py::Type* kWaitTypes[] = {&py::kDurationSecsType};
constexpr py::Signature kWaitSig{"wait_for_status()", kTimeoutParam, 1, 1, nullptr, 0, kWaitTypes};

// The newest status drained from the I/O thread, taken; nullptr without one
// (`error` tells whether an exception is set).
PyObject* take_drained(PyObject* driver, bool& error) {
  error = true;  // also when the borrow is refused
  return StmoDriver::exclusive(driver, [&](StmoDriverCore& core) -> PyObject* {
    drain_io_responses(core);
    // From here the result has three forms: an object; nullptr with `error` false, meaning nothing
    // is queued and the caller may wait; nullptr with `error` true, meaning the conversion raised.
    error = false;
    if (core.statuses.empty()) return nullptr;
    PyObject* o = take_newest(core);
    error = o == nullptr;
    return o;
  });
}

// Holds the loop's exclusive borrow for the whole wait, but the driver's only for the short
// lookups, so the driver stays usable meanwhile.
PyObject* l_wait_for_status(PyObject* self, PyObject** a) {
  auto* r = loop_of(self);
  py::ExclusiveBorrow lb(r->borrow());
  if (!lb) return nullptr;
  runtime::Duration timeout;
  if (!timeout_arg(a[0], 0.0, true, timeout)) return nullptr;
  PyObject* driver = r->value.driver.get();
  // Declared before the listener, which must not outlive the event in it.
  const std::shared_ptr<StmoShared> shared =
      StmoDriver::shared(driver, [](StmoDriverCore& core) -> std::shared_ptr<StmoShared> {
        if (!core.connection) {
          raise_kind(StmoErrorKind::NotConnected);
          return nullptr;
        }
        if (!loop_active(*core.connection)) {
          raise_kind(StmoErrorKind::NotStarted);
          return nullptr;
        }
        // The copied pointer keeps the event alive through the wait, even if the connection is
        // dropped by another thread.
        return core.connection->io.shared();
      });
  if (!shared) return nullptr;
  // Fixed once, so listening again after losing a status to another waiter doesn't extend the
  // timeout.
  const time_util::Deadline deadline = time_util::deadline_after(timeout.saturated());
  // Each status wakes one waiter; one that finds the status taken by another
  // listens again and waits on to its own deadline.
  for (;;) {
    // Before the queue is looked at: a status forwarded after the drain wakes it.
    sync::NotifyEvent::Listener listener = shared->control.status_event.listen();
    bool error = false;
    // The queue is looked at before the deadline, so a status already waiting is returned even if
    // the time has run out.
    if (PyObject* status = take_drained(driver, error)) return status;
    if (error) return nullptr;
    // No hold on the driver while waiting: other threads may use it.
    for (;;) {
      if (time_util::expired(deadline)) return raise_kind(StmoErrorKind::Timeout);
      // With a 250 ms timeout and no status, the slices end at about 100, 200 and 250 ms; the next
      // pass then raises Timeout.
      const time_util::Deadline slice = std::min(deadline, Clock::now() + kSignalSlice);
      // True means the event fired: the outer loop listens anew and drains. False means only that
      // the slice ended.
      if (py::detached([&] { return listener.wait_until(slice); })) break;
      // Runs with the GIL held again, as signal handlers need. A handler that raises, such as the
      // one for Ctrl-C, ends the wait with its exception.
      if (PyErr_CheckSignals() < 0) return nullptr;
    }
  }
}

const char* const kMotionParam[] = {"motion"};
constexpr const py::Type* kSendTypes[] = {&py::class_type<MotionCommandPacketClass>};
constexpr py::Signature kSendSig{"send_command()", kMotionParam, 1, 1, nullptr, 0, kSendTypes};

PyObject* l_send_command(PyObject* self, PyObject** a) {
  MotionCommand command;
  // Converted before any borrow, so a bad argument is reported first, even without a connection.
  // The finite check comes later because it needs the connection's protocol version.
  if (!motion_command_from_py(a[0], "motion", command)) return nullptr;
  return on_driver<py::ExclusiveBorrow>(self, [&](StmoDriverCore& core) -> PyObject* {
    if (!core.connection) return raise_kind(StmoErrorKind::NotConnected);
    if (!loop_active(*core.connection) || !core.connection->started) return raise_kind(StmoErrorKind::NotStarted);
    if (!check_finite_motion(command, core.connection->protocol_version, "motion")) return nullptr;
    // The null handle means nobody is told the command's outcome: returning None says it was
    // handed over, not that it reached the controller.
    send_to_io_thread(core, req::Motion{command, nullptr});
    drain_io_responses(core);
    Py_RETURN_NONE;
  });
}

const PyMethodDef kLoopMethods[] = {
    py::method_noargs<&l_enter>("__enter__"),
    py::method<kExitSig, &l_exit>(),
    py::method<kWaitSig, &l_wait_for_status>("Blocks (GIL released) until the next robot status packet arrives.\n\n"
                                             "# Errors\n"
                                             "Timeout if no status arrives within `timeout_secs`; not-connected or\n"
                                             "not-started if the connection or session is gone."),
    py::method<kSendSig, &l_send_command>("Sends a single motion command in reply to the most recent status.\n\n"
                                          "# Errors\n"
                                          "Not-connected or not-started if used outside an entered context manager."),
    {nullptr, nullptr, 0, nullptr},
};

constexpr py::Type kSelf = py::text_type("Self");
// Typing information kept apart from `kLoopMethods`; a method added or renamed there needs the
// same change here. The signature objects are shared, so parameters are described once.
constexpr py::Member kLoopTyping[] = {
    py::method_member("__enter__", kSelf, nullptr,
                      "Marks the driver's stream as answered by this loop (the I/O thread sends no fillers)."),
    py::method_member("__exit__", py::kNoneType, &kExitSig,
                      "Hands the stream back to the I/O thread; an exception of the block goes on."),
    py::method_member("wait_for_status", py::class_type<RobotStatusPacketClass>, &kWaitSig, nullptr,
                      {"TimeoutError: \"Timeout\" when no status arrives within `timeout_secs`.\n"
                       "Exception: \"StreamMotionError: Not connected\" or \"StreamMotionError: Not started\" when "
                       "the connection or the session is gone."}),
    py::method_member("send_command", py::kNoneType, &kSendSig, nullptr,
                      {"Exception: \"StreamMotionError: Not connected\" or \"StreamMotionError: Not started\" "
                       "outside an entered context manager.",
                       kRaisesNonFinite}),
};

}  // namespace

const py::ClassSpec& StmoControlLoopClass::spec() {
  return py::class_spec<StmoControlLoopClass>(
      "StmoControlLoop",
      {.doc = "Python context-manager counterpart of [`StmoControlLoop`].",
       .methods = kLoopMethods,
       .typing = kLoopTyping});
}

// The loop stores the driver object rather than its connection, so each call looks up whichever
// connection the driver has at that moment.
PyObject* stmo_control_loop_into_py(PyObject* driver) {
  return py::wrap<StmoControlLoopClass>(StmoControlLoopValue{py::Ref::borrow(driver)});
}

}  // namespace kestrune::stmo
