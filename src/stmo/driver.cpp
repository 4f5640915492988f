/*
 * Implements the Python driver object: each method converts its arguments, borrows the driver's
 * core and either reads it or posts a request to the I/O thread. What the thread forwards waits in
 * a channel until a method drains it into the core's queues, from which the pull methods build
 * Python objects. The calls have an order: connect creates the thread, start waits for the version
 * response and marks the connection started, and motion commands and limit fetches are refused
 * before that. Waits run detached from the interpreter in short slices, so signal handlers still
 * get their turn. Disconnecting takes the connection out, joins the thread and empties the queues.
 */
#include "stmo/driver.hpp"
#include "py/address.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>

#include "py/args.hpp"
#include "py/bind.hpp"
#include "py/convert.hpp"
#include "py/os_error.hpp"
#include "runtime/log.hpp"
#include "stmo/answers_py.hpp"
#include "stmo/control_loop_py.hpp"
#include "stmo/errors_py.hpp"
#include "stmo/handle.hpp"
#include "stmo/limits_py.hpp"
#include "stmo/packets_py.hpp"
#include "stmo/stats_py.hpp"
#include "thread_config_py.hpp"

namespace kestrune::stmo {

namespace {

using namespace std::chrono_literals;
using log::Level;
using platform::SocketAddr;
using Clock = time_util::MonoClock;

// Upper bound of one detached sleep or receive; after it the loops return to the interpreter to
// run pending signal handlers.
constexpr auto kSignalSlice = 100ms;
// Counted from the end of a request pass. With drain pauses of 25 ms, two pauses (50 ms) go by
// before the missing tables are asked for again.
constexpr auto kLimitResend = 48ms;
// Pause after each single request: a first pass over six axes sends 6 * 3 = 18 requests and so
// takes at least 432 ms.
constexpr auto kLimitRequestSpacing = 24ms;
constexpr auto kLimitDrainPause = 25ms;
// fetch_movement_limits gives up here rather than hold the driver for ever.
constexpr auto kLimitFetchBudget = 5s;
// wait_for_command_position looks at the queue again after this pause, so it adds about a
// millisecond to a packet's arrival.
constexpr auto kCommandPositionPoll = 1ms;

// Being an expression of type PyObject*, it lets a method raise and return in one statement.
PyObject* raise_kind(StmoErrorKind k) { return raise_stmo_error(StmoError::of(k)); }

PyObject* text_object(const std::string& s) {
  return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

// A point `by` in the past, or now itself when the clock has not run that long: 20 ms after its
// epoch, asking for 50 ms back gives now and not a time before the epoch.
Clock::time_point before_now(std::chrono::nanoseconds by) {
  const Clock::time_point now = Clock::now();
  if (now.time_since_epoch() < by) return now;
  return now - std::chrono::duration_cast<Clock::duration>(by);
}

// Sleeps until `until` detached from the interpreter, answering signals at
// least every 100 ms.  False with the handler's exception.
bool sleep_until_py(time_util::Deadline until) {
  for (;;) {
    // The deadline is tested first, so one that has already passed returns true without sleeping
    // and without running signal handlers.
    const auto now = Clock::now();
    if (now >= until) return true;
    // A wait of 250 ms is slept as 100, 100 and 50 ms, with a signal check after each part.
    const auto slice = std::min(until, now + kSignalSlice);
    py::detached([&] { std::this_thread::sleep_until(slice); });
    // A handler that raised leaves its exception set; callers must return nullptr at once and not
    // go on with the wait.
    if (PyErr_CheckSignals() < 0) return false;
  }
}

// ---------------------------------------------------------------- construction


const char* const kDriverParams[] = {"addr", "buffer_size_before_drain", "send_last_command"};
// Belongs to the last parameter: the signature has three parameters, of which the first two are
// required.
const char* const kDriverDefaults[] = {"False"};
constexpr const py::Type* kDriverTypes[] = {&py::kIpAddressArgType, &py::kIntType, &py::kBoolType};
constexpr py::Signature kDriverSig{"StreamMotionDriver.__new__()", kDriverParams, 3, 2, kDriverDefaults, 0,
                                   kDriverTypes};

// Converts the arguments and builds an unconnected core. The address is parsed last, so when
// several arguments are bad the error reported is that of buffer_size_before_drain, then
// send_last_command, then addr. The core is allocated only when all three are good.
std::optional<StmoDriverClass::Value> make_driver(PyObject** a) {
  std::uint8_t drain = 0;
  if (!py::arg(a[1], "buffer_size_before_drain", drain)) return std::nullopt;
  bool last = false;
  if (!py::arg_or(a[2], "send_last_command", last)) return std::nullopt;
  SocketAddr addr;
  if (!py::ip_address_arg(a[0], addr)) return std::nullopt;
  auto core = std::make_unique<StmoDriverCore>();
  core->addr = addr;
  // Zero becomes 1 and anything above kBufferCapacity becomes kBufferCapacity; out-of-range sizes
  // are adjusted silently, without an error.
  core->buffer_size_before_drain = drain == 0 ? 1 : std::min(drain, kBufferCapacity);
  core->send_last_command = last;
  return StmoDriverClass::Value{std::move(core)};
}

// ---------------------------------------------------------------- connection life

// Takes the connection out, stops its thread (Stop first) and empties the
// queues.  With `answer_signals` the wait for the thread's end keeps
// answering Ctrl-C; the disconnect still completes, and false is returned
// with the handler's exception set.
bool disconnect_driver(StmoDriverCore& core, bool answer_signals) {
  std::optional<StmoConnection> conn = std::move(core.connection);
  // Moving from an optional leaves it engaged, so without this reset the core would still seem to
  // have a connection, though a hollow one.
  core.connection.reset();
  bool ok = true;
  if (conn) {
    const std::string addr = core.addr.ip_text();
    KLOG(Level::Info, kDriverTarget, "StreamMotionDriver disconnecting", log::display("addr", addr));
    // Commands it drops end their handles as Not connected.
    (void)conn->io.post(req::Stop{.at_disconnect = true});
    if (answer_signals) {
      // The stop must be requested before the wait below, which has no time limit and ends only
      // with the thread or with a handler's exception.
      conn->io.request_stop();
      // A negative result means a handler raised. It is only recorded here, so that the join and
      // the clearing below still take place.
      ok = py::wait_cell(conn->io.finished(), std::nullopt) >= 0;
    }
    // Joining can block, so it happens detached, and the connection is destroyed in the same
    // place. After this block nothing may use conn.
    py::detached([&] {
      conn->io.stop();
      conn.reset();
    });
    KLOG(Level::Info, kDriverTarget, "StreamMotionDriver disconnected", log::display("addr", addr));
  }
  // Runs even without a connection, so packets from an earlier one do not show up after a
  // reconnect. movement_limits is not touched: limits fetched once are served again on the next
  // started connection.
  core.statuses.clear();
  core.command_positions.clear();
  core.threshold_responses.clear();
  core.answers.clear();
  return ok;
}


// ---------------------------------------------------------------- methods

PyObject* d_get_remote_addr(PyObject* self) {
  return StmoDriver::shared(self, [](StmoDriverCore& core) { return text_object(core.addr.ip_text()); });
}

// Moves what the thread has forwarded into the queues without returning any of it. The pull
// methods drain for themselves, so they do not need this call first.
PyObject* d_refresh(PyObject* self) {
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    drain_io_responses(core);
    Py_RETURN_NONE;
  });
}

// The connection ready for motion commands, or the error raised.
StmoConnection* started_connection(StmoDriverCore& core) {
  // Checks that a connection exists, not that its thread still runs; a connection whose thread has
  // ended passes if it had been started.
  if (!core.connection) {
    raise_kind(StmoErrorKind::NotConnected);
    return nullptr;
  }
  if (!core.connection->started) {
    raise_kind(StmoErrorKind::NotStarted);
    return nullptr;
  }
  // Points into core.connection, so it is good only within the caller's borrow and until the
  // connection is reset or replaced.
  return &*core.connection;
}

const char* const kMotionsParam[] = {"motions"};
constexpr py::Type kMotionsArg = py::text_type("Sequence[MotionCommandPacket]");
constexpr const py::Type* kMotionsTypes[] = {&kMotionsArg};
constexpr py::Signature kCommandMotionSig{"command_motion()", kMotionsParam, 1, 1, nullptr, 0, kMotionsTypes};

// The sequence is converted before the driver is borrowed, so Python code that runs while the
// items are read does so outside the borrow. Once the core is held, the checks come first, then
// the handle's state, then the post to the thread.
PyObject* d_command_motion(PyObject* self, PyObject** a) {
  std::vector<MotionCommand> commands;
  // Tells a bad item, whose error already carries its note, from an argument that failed as a
  // sequence; only the latter gets the plain "motions" note below.
  bool item_failed = false;
  const bool ok = py::extract_sequence(a[0], commands, [&](PyObject* item, MotionCommand& out) {
    if (motion_command_from_py(item, "motions", out)) return true;
    item_failed = true;  // noted already
    return false;
  });
  if (!ok) {
    if (!item_failed) py::add_note("motions");
    return nullptr;
  }
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    const StmoConnection* conn = started_connection(core);
    if (!conn) return nullptr;
    // The whole call is refused, so nothing of the list goes out.
    for (std::size_t i = 0; i < commands.size(); ++i) {
      // Names the culprit by its zero-based index: a non-finite value in the second command is
      // reported for "motions[1]".
      const std::string what = "motions[" + std::to_string(i) + "]";
      if (!check_finite_motion(commands[i], conn->protocol_version, what.c_str())) return nullptr;
    }
    // Shared by the batch and the returned handle. It takes the command count, so it must be made
    // before the commands are moved away.
    auto state = std::make_shared<StmoHandleState>(commands.size());
    // With no commands no batch is posted and the thread would have nothing to finish, so the
    // handle is completed here.
    if (commands.empty()) {
      state->complete();
    } else {
      // The thread takes a batch's commands from the back.
      std::reverse(commands.begin(), commands.end());
      // A list A, B, C is held as C, B, A by now, which makes A the first one taken. The state is
      // copied into the batch because the handle still needs it below.
      send_to_io_thread(core, req::Batch{std::move(commands), state});
      drain_io_responses(core);
    }
    return stmo_handle_into_py(std::move(state));
  });
}

const char* const kMotionParam[] = {"motion"};
constexpr const py::Type* kMotionTypes[] = {&py::class_type<MotionCommandPacketClass>};
constexpr py::Signature kCommandMotionSingleSig{"command_motion_single()", kMotionParam, 1, 1, nullptr, 0,
                                                kMotionTypes};

// Like command_motion for one packet, but the request carries a null state: there is no handle,
// and the caller gets no word of when the command went out.
PyObject* d_command_motion_single(PyObject* self, PyObject** a) {
  MotionCommand command;
  if (!motion_command_from_py(a[0], "motion", command)) return nullptr;
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    const StmoConnection* conn = started_connection(core);
    // The connection test must come first, since the check reads the protocol version from it.
    if (!conn || !check_finite_motion(command, conn->protocol_version, "motion")) return nullptr;
    send_to_io_thread(core, req::Motion{command, nullptr});
    drain_io_responses(core);
    Py_RETURN_NONE;
  });
}

// Posts the request without asking whether the stream was started. The connection is kept, unlike
// in disconnect, and this method does not clear its started flag.
PyObject* d_stop(PyObject* self) {
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    send_to_io_thread(core, req::Stop{});
    drain_io_responses(core);
    Py_RETURN_NONE;
  });
}

const char* const kThreadParam[] = {"thread_config"};
const char* const kThreadDefault[] = {"None"};
constexpr const py::Type* kConnectTypes[] = {&py::type_hint<std::optional<ThreadConfig>>};
constexpr py::Signature kConnectSig{"connect()", kThreadParam, 1, 0, kThreadDefault, 0, kConnectTypes};

// Opens the socket and starts the thread, and touches the present connection only once the new
// thread exists. A failed attempt therefore leaves an ended connection in place, with its counters
// still readable through stats.
PyObject* d_connect(PyObject* self, PyObject** a) {
  std::optional<ThreadConfig> tc;
  if (!extract_thread_config(a[0], tc)) return nullptr;
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    const std::string addr = StmoDriver::connecting(core);
    // While the thread runs the call does nothing, so a thread_config given then has no effect. A
    // connection whose thread has ended goes on and is replaced.
    if (core.connection && core.connection->io.running()) Py_RETURN_NONE;

    const StmoThreadSettings settings{tc, core.send_last_command, core.buffer_size_before_drain};
    // The port search and the thread's set-up both block for a while.
    std::optional<Spawned> spawned =
        py::detached([&] { return std::optional<Spawned>(open_and_spawn(core.addr, settings)); });
    // Must be looked at before `thread`, which is dereferenced on the next line.
    if (spawned->socket_error) return raise_stmo_error(StmoError::from_io(spawned->socket_error.value()));
    // The variant holds either the running thread or the reason there is none. A failure in the
    // set-up is raised as Not connected; any other becomes an OSError with its error number.
    if (auto* e = std::get_if<StmoSpawnError>(&*spawned->thread)) {
      if (e->setup) return raise_kind(StmoErrorKind::NotConnected);
      return py::raise_os_error(e->os_error);
    }
    if (core.connection) {
      // Its thread has ended already, so this join is short.
      py::detached([&] { core.connection.reset(); });
    }
    // The flag begins as false, so start has to be called again after every new connection.
    core.connection.emplace(StmoConnection{std::get<StmoIoThread>(std::move(*spawned->thread)), false});
    KLOG(Level::Info, kDriverTarget, "StreamMotionDriver connected", log::display("addr", addr));
    Py_RETURN_NONE;
  });
}

// The counters belong to the connection: those of an ended thread stay readable until connect
// replaces it or disconnect removes it.
PyObject* d_stats(PyObject* self) {
  return StmoDriver::shared(self, [](StmoDriverCore& core) {
    const auto& c = core.connection;
    return py::wrap<StmoStatsClass>(c ? c->io.counters().snapshot() : StmoCountersSnapshot{});
  });
}

const char* const kTimeoutParam[] = {"timeout_secs"};
const char* const kStartDefault[] = {"2.0"};
constexpr const py::Type* kTimeoutTypes[] = {&py::kDurationSecsType};
constexpr py::Signature kStartSig{"start()", kTimeoutParam, 1, 0, kStartDefault, 0, kTimeoutTypes};

// Posts Start, then reads the thread's channel itself until the version response comes or the time
// is up. It does not use drain_io_responses, so it decides here what happens to the other packets
// that arrive meanwhile.
PyObject* d_start(PyObject* self, PyObject** a) {
  runtime::Duration timeout;
  double secs = 0;
  if (!timeout_arg(a[0], 2.0, true, timeout, &secs)) return nullptr;
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    // Taken before the request is posted, so the time spent posting counts against the timeout.
    const time_util::Deadline deadline = time_util::deadline_after(timeout.saturated());
    if (!core.connection) return raise_kind(StmoErrorKind::NotConnected);
    StmoConnection& conn = *core.connection;
    send_to_io_thread(core, req::Start{});
    for (;;) {
      // Tested only after Start has been posted, so even a timeout that is already spent sends the
      // request before it raises.
      if (time_util::expired(deadline)) {
        KLOG(Level::Error, kDriverTarget, "STMO start timed out waiting for version response",
             log::real("timeout_secs", secs));
        return raise_kind(StmoErrorKind::Timeout);
      }
      const time_util::Deadline slice = std::min(deadline, Clock::now() + kSignalSlice);
      StmoResponse packet;
      // Both the receive and the sleep run detached. The sleep keeps a closed channel from turning
      // this loop into a busy one, as each round then still lasts until the end of its slice.
      const sync::RecvStatus got = py::detached([&] {
        const sync::RecvStatus g = conn.io.responses().recv_until(packet, slice);
        // A thread that has ended sends nothing more: the call ends at its deadline.
        if (g == sync::RecvStatus::Closed) std::this_thread::sleep_until(slice);
        return g;
      });
      // The records of statuses answered meanwhile are kept; the packets are not.
      if (got == sync::RecvStatus::Ok) {
        if (auto* a = std::get_if<StatusAnswer>(&packet)) core.answers.push_back(*a);
      }
      if (got == sync::RecvStatus::Ok && std::holds_alternative<VersionNumberResponse>(packet)) {
        // Both fields are set together: command_motion and command_motion_single test the flag and
        // then check values against this version.
        conn.started = true;
        conn.protocol_version = std::get<VersionNumberResponse>(packet).version;
        KLOG(Level::Info, kDriverTarget, "StreamMotionDriver started", log::display("addr", core.addr.ip_text()));
        Py_RETURN_NONE;
      }
      // A handler's exception ends the wait with the flag still unset, although the request has
      // already gone to the thread.
      if (PyErr_CheckSignals() < 0) return nullptr;
    }
  });
}

PyObject* d_disconnect(PyObject* self) {
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    if (!disconnect_driver(core, true)) return nullptr;
    Py_RETURN_NONE;
  });
}

// Reports the flag alone: it stays true after the thread has ended, until the connection is
// replaced or removed.
PyObject* d_is_started(PyObject* self) {
  return StmoDriver::shared(self, [](StmoDriverCore& core) {
    return PyBool_FromLong(core.connection && core.connection->started);
  });
}

const char* const kExtraAxisParam[] = {"extra_axis"};
const char* const kExtraAxisDefault[] = {"0"};
constexpr const py::Type* kExtraAxisTypes[] = {&py::kIntType};
constexpr py::Signature kFetchLimitsSig{"fetch_movement_limits()", kExtraAxisParam, 1, 0, kExtraAxisDefault, 0,
                                        kExtraAxisTypes};

// Stores one threshold table into `out` unless it is out of range or came
// before; true when it was taken.
bool take_table(const ThresholdTableResponse& t, std::uint32_t axes, bool (&received)[kLimitSlots][3],
                JointMovementLimits& out) {
  KLOG(Level::Debug, kDriverTarget, "Received movement limit", log::unum("axis", t.axis_number),
       log::unum("limit_type", t.limit_type), log::unum("vmax", t.vmax));
  // Guards the indexing below, which subtracts 1 from the axis. With six axes, axis 1 to 6 and
  // type 0 to 2 pass, while axis 0 or 7 is ignored.
  if (t.limit_type > 2 || t.axis_number == 0 || t.axis_number > axes) return false;
  bool& flag = received[t.axis_number - 1][t.limit_type];
  // A resent request can bring the same table twice. Counting it again would lower `missing` too
  // far and end the fetch with a table still lacking.
  if (flag) return false;
  // Zero stands for not yet set, so the first non-zero vmax is kept for the whole result.
  if (out.vmax == 0) out.vmax = t.vmax;
  auto& slot = out.joints[t.axis_number - 1];
  // The joint's entry is created by its first table and filled by the other two. Entries of axes
  // that were not asked for stay empty.
  if (!slot) slot.emplace();
  // Indexed by limit_type: 0 is velocity, 1 acceleration, 2 jerk. The order of this array is what
  // gives the number its meaning.
  AxisMotionConstraint* const constraints[] = {&slot->velocity, &slot->acceleration, &slot->jerk};
  constraints[t.limit_type]->no_payload = t.no_payload;
  constraints[t.limit_type]->max_payload = t.max_payload;
  flag = true;
  return true;
}

// Asks for every table still lacking, drains the answers and repeats until none is missing. The
// driver stays borrowed throughout, which is why the loop has an overall time limit.
PyObject* d_fetch_movement_limits(PyObject* self, PyObject** a) {
  std::uint8_t extra_axis = 0;
  if (!py::arg_or(a[0], "extra_axis", extra_axis)) return nullptr;
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    if (!core.connection || !core.connection->io.running()) return raise_kind(StmoErrorKind::NotConnected);
    if (!core.connection->started) return raise_kind(StmoErrorKind::NotStarted);
    // A cached result is returned before extra_axis is looked at, so the argument matters only
    // until the first fetch has succeeded.
    if (core.movement_limits) return joint_movement_limits_into_py(*core.movement_limits);
    // Keeps axes at 9 or less, which bounds the indexes into `received` and the result's joints.
    if (extra_axis > 3) return raise_stmo_error(StmoError::joint_data_size(kLimitSlots));
    const StmoConnection& conn = *core.connection;

    // An extra_axis of 2 gives 8 axes and so 24 tables to wait for.
    const std::uint32_t axes = 6u + extra_axis;
    bool received[kLimitSlots][3] = {};
    std::uint32_t missing = axes * 3;
    JointMovementLimits result;
    const time_util::Deadline give_up = time_util::deadline_after(kLimitFetchBudget);
    // 50 ms back is more than kLimitResend, so the first pass starts at once and not after a
    // pause.
    Clock::time_point last_pass = before_now(50ms);
    while (missing > 0) {
      // Checked in each round, as a thread that has ended would leave the loop waiting for answers
      // until the budget is spent.
      if (!conn.io.running()) return raise_kind(StmoErrorKind::NotConnected);
      if (time_util::expired(give_up)) return raise_kind(StmoErrorKind::Timeout);
      if (Clock::now() - last_pass >= kLimitResend) {
        for (std::uint32_t axis = 1; axis <= axes; ++axis) {
          for (std::uint32_t type = 0; type < 3; ++type) {
            // Later passes ask only for what is still lacking. Once the budget is spent the
            // remaining turns are skipped, and the outer loop raises Timeout.
            if (received[axis - 1][type] || time_util::expired(give_up)) continue;
            send_to_io_thread(core, req::ThresholdTableRequest{axis, type});
            if (!sleep_until_py(std::min(give_up, Clock::now() + kLimitRequestSpacing))) return nullptr;
          }
        }
        // Stamped after the pass, not before: a full pass lasts longer than kLimitResend, so a
        // stamp from its start would make the next one due immediately.
        last_pass = Clock::now();
      }
      drain_io_responses(core);
      while (!core.threshold_responses.empty()) {
        // Only a table that was stored counts; refused and repeated ones are popped without
        // effect.
        if (take_table(core.threshold_responses.front(), axes, received, result)) --missing;
        core.threshold_responses.pop_front();
      }
      // The pause is skipped once the last table is in.
      if (missing > 0 && !sleep_until_py(std::min(give_up, Clock::now() + kLimitDrainPause))) return nullptr;
    }
    // The thread may have ended in the round that completed the set. The fetch then fails, and
    // nothing is cached.
    if (!conn.io.running()) return raise_kind(StmoErrorKind::NotConnected);
    // Reached only with a complete set, so the cache cannot hold a partial one.
    core.movement_limits = result;
    return joint_movement_limits_into_py(result);
  });
}

// Every queued entry as a list of new objects, oldest first; the queue is
// emptied only when the whole list was made.
template <class T, class Into>
PyObject* take_all(std::deque<T>& queue, Into into) {
  // The reference owns the list, so an early return frees it along with the items already placed
  // in it.
  py::Ref list = py::Ref::steal(PyList_New(static_cast<Py_ssize_t>(queue.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    PyObject* o = into(queue[i]);
    // The queue is still whole here, so a later pull can return the same entries.
    if (!o) return nullptr;
    // Takes over the reference to the new object, so it must not be released here.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), o);
  }
  queue.clear();
  return list.release();
}

// Drains first, so packets still waiting in the thread's channel are part of the returned list;
// the other two pull methods do the same.
PyObject* d_pull_states(PyObject* self) {
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    drain_io_responses(core);
    return take_all(core.statuses, &robot_status_into_py);
  });
}

PyObject* d_pull_answers(PyObject* self) {
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    drain_io_responses(core);
    return take_all(core.answers, &py::wrap<StmoAnswerClass>);
  });
}

PyObject* d_pull_command_positions(PyObject* self) {
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    drain_io_responses(core);
    return take_all(core.command_positions, &command_position_into_py);
  });
}

const char* const kWaitDefault[] = {"0.2"};
constexpr py::Signature kWaitCommandPositionSig{"wait_for_command_position()", kTimeoutParam, 1, 0,
                                                 kWaitDefault, 0, kTimeoutTypes};

// Polls, since packets reach the queue only through a drain. It returns the oldest queued
// position, which may have arrived before the call, and leaves the others queued.
PyObject* d_wait_for_command_position(PyObject* self, PyObject** a) {
  runtime::Duration timeout;
  if (!timeout_arg(a[0], 0.2, false, timeout)) return nullptr;
  return StmoDriver::exclusive(self, [&](StmoDriverCore& core) -> PyObject* {
    const Clock::time_point t0 = Clock::now();
    const auto span = timeout.saturated();
    const time_util::Deadline end = time_util::deadline_after(span);
    for (;;) {
      // Elapsed time is tested before the queue, so a timeout of zero returns None without
      // draining or looking.
      if (Clock::now() - t0 >= span) Py_RETURN_NONE;
      drain_io_responses(core);
      if (!core.command_positions.empty()) {
        PyObject* o = command_position_into_py(core.command_positions.front());
        // Removed only once its object exists; if the conversion fails, the packet stays first in
        // the queue and the exception is passed on.
        if (o) core.command_positions.pop_front();
        return o;
      }
      if (!sleep_until_py(std::min(end, Clock::now() + kCommandPositionPoll))) return nullptr;
    }
  });
}

// Needs no connection and changes nothing in the driver; the returned object keeps the driver
// alive.
PyObject* d_control_loop(PyObject* self) { return stmo_control_loop_into_py(self); }

PyObject* d_str(PyObject* self) {
  return StmoDriver::shared(self, [](StmoDriverCore& core) {
    // Asks whether the thread runs, so a connection whose thread has ended is shown as not
    // connected.
    const bool connected = StmoDriverShape::alive(core);
    return text_object("StreamMotionDriver(remote_addr: " + core.addr.ip_text() +
                       ", connected: " + (connected ? "true" : "false") + ")");
  });
}

// The table CPython reads for the methods, up to the entry with a null name, which must stay last.
// Methods with parameters take their signature as a template argument, and the typing table below
// refers to the same signatures.
const PyMethodDef kDriverMethods[] = {
    py::method_noargs<&d_get_remote_addr>("get_remote_addr", "Returns the controller's IP address as a string."),
    py::method_noargs<&d_refresh>("refresh",
                                  "Drains packets received by the I/O thread into the driver's internal buffers."),
    py::method<kCommandMotionSig, &d_command_motion>(
        "Queues motion commands; the I/O thread sends one per controller cycle.\n"
        "The returned handle is set once the whole batch has been sent.\n\n"
        "# Errors\n"
        "[`StreamMotionError::NotConnected`] or [`StreamMotionError::NotStarted`] if\n"
        "[`connect`](Self::connect) and [`start`](Self::start) have not succeeded."),
    py::method<kCommandMotionSingleSig, &d_command_motion_single>(),
    py::method_noargs<&d_stop>("stop", "Sends a stop packet, halting the stream on the controller side."),
    py::method<kConnectSig, &d_connect>(
        "Binds a local UDP socket to the controller's Stream Motion port (60015)\n"
        "and spawns the I/O thread. No-op if already connected.\n\n"
        "# Errors\n"
        "I/O failure binding or connecting the socket, or failure to spawn the I/O thread."),
    py::method_noargs<&d_stats>("stats", "I/O health counters for the current connection, all zero when there is\n"
                                "none. Non-zero `send_failures` or `tx_errors` mean commands did not\n"
                                "reach the wire; non-zero `missed_status_cycles` means the controller's\n"
                                "side of the exchange dropped."),
    py::method_noargs<&StmoDriver::has_connection_errored>(
        "has_connection_errored",
        "Returns `true` if the I/O thread exited with an error, or if sends have\n"
        "failed for several consecutive interpolation cycles."),
    py::method<kStartSig, &d_start>(
        "Sends the start packet and waits for the controller's version response.\n\n"
        "# Errors\n"
        "[`StreamMotionError::NotConnected`] if [`connect`](Self::connect) has not succeeded;\n"
        "[`StreamMotionError::Timeout`] if no version response arrives within `timeout_secs`."),
    py::method_noargs<&d_disconnect>("disconnect",
                                     "Stops the stream and joins the I/O thread, blocking until it exits.\n"
                                     "Called automatically on drop."),
    py::method_noargs<&StmoDriver::is_connected>("is_connected", "Returns `true` if the I/O thread is alive."),
    py::method_noargs<&d_is_started>(
        "is_started",
        "Returns `true` once [`start`](Self::start) has completed on the current connection."),
    py::method<kFetchLimitsSig, &d_fetch_movement_limits>(
        "Requests the per-axis velocity, acceleration, and jerk threshold tables, blocking\n"
        "until all are received. `extra_axis` is the number of axes beyond the standard six.\n"
        "Results are cached after the first successful fetch.\n\n"
        "# Errors\n"
        "[`StreamMotionError::NotConnected`] or [`StreamMotionError::NotStarted`] before\n"
        "[`connect`](Self::connect) and [`start`](Self::start), or if the connection drops\n"
        "mid-fetch; [`StreamMotionError::JointDataSizeError`] if `extra_axis > 3`."),
    py::method_noargs<&d_pull_states>("pull_states", "Drains and returns all buffered robot status packets."),
    py::method_noargs<&d_pull_command_positions>("pull_command_positions",
                                                 "Drains and returns all buffered command position packets."),
    py::method<kWaitCommandPositionSig, &d_wait_for_command_position>(
        "Blocks until a command position packet arrives, or returns `None` after `timeout_secs`."),
    py::method_noargs<&d_control_loop>("control_loop", "Returns a control-loop context manager for this driver."),
    py::method_noargs<&d_pull_answers>(
        "pull_answers",
        "Drains and returns the I/O thread's answer records, oldest first: one for\n"
        "each status it handled, made once that status was answered, telling the\n"
        "commands that went out for it or why none carrying its sequence number did.\n"
        "The newest 50 are kept between calls; the number dropped is in\n"
        "[`dropped_answers`](super::StmoStats::dropped_answers)."),
    {nullptr, nullptr, 0, nullptr},
};

constexpr py::Type kStatuses = py::list_type(py::class_type<RobotStatusPacketClass>);
constexpr py::Type kAnswers = py::list_type(py::class_type<StmoAnswerClass>);
constexpr py::Type kCommandPositions = py::list_type(py::class_type<CommandPositionResponsePacketClass>);
constexpr py::Type kCommandPositionOrNone = py::optional_type(py::class_type<CommandPositionResponsePacketClass>);
// Return types, signatures and raised errors for typing. A method added to or removed from
// kDriverMethods needs the same change here for the two to agree.
constexpr py::Member kDriverTyping[] = {
    py::method_member("get_remote_addr", py::kStrType),
    py::method_member("refresh", py::kNoneType),
    py::method_member("command_motion", py::class_type<StmoHandleClass>, &kCommandMotionSig, nullptr,
                      {kRaisesNotStarted, kRaisesNonFinite}),
    py::method_member("command_motion_single", py::kNoneType, &kCommandMotionSingleSig,
                      "Queues one motion command; the I/O thread sends it in its cycle.",
                      {kRaisesNotStarted, kRaisesNonFinite}),
    py::method_member("stop", py::kNoneType),
    py::method_member("connect", py::kNoneType, &kConnectSig, nullptr,
                      {"OSError: binding or connecting the socket failed, or the I/O thread could not start."}),
    py::method_member("stats", py::class_type<StmoStatsClass>),
    py::method_member("has_connection_errored", py::kBoolType),
    py::method_member("start", py::kNoneType, &kStartSig, nullptr,
                      {"Exception: \"StreamMotionError: Not connected\" before `connect`.\n"
                       "TimeoutError: \"Timeout\" when no version response arrives within `timeout_secs`."}),
    py::method_member("disconnect", py::kNoneType),
    py::method_member("is_connected", py::kBoolType),
    py::method_member("is_started", py::kBoolType),
    py::method_member("fetch_movement_limits", py::class_type<JointMovementLimitsClass>, &kFetchLimitsSig, nullptr,
                      {"Exception: \"StreamMotionError: Not connected\" or \"StreamMotionError: Not started\" "
                       "before `connect` and `start` or when the connection drops mid-fetch; \"StreamMotionError: "
                       "Joint data len is too small: 9\" for an `extra_axis` above 3."}),
    py::method_member("pull_states", kStatuses),
    py::method_member("pull_command_positions", kCommandPositions),
    py::method_member("wait_for_command_position", kCommandPositionOrNone, &kWaitCommandPositionSig),
    py::method_member("control_loop", py::class_type<StmoControlLoopClass>),
    py::method_member("pull_answers", kAnswers),
};

// Construction goes through make_driver, with kDriverSig describing its arguments. Deallocation is
// not among these slots; it is given in the class spec.
const PyType_Slot kDriverSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<StmoDriverClass, kDriverSig, &make_driver>)},
    {Py_tp_str, reinterpret_cast<void*>(&py::unary_slot<&d_str>)},
};

constexpr const char* kDriverDoc =
    "Driver for FANUC Stream Motion (STMO), a UDP protocol in which the controller\n"
    "requests a position command every interpolation cycle (typically 8ms).\n"
    "A dedicated I/O thread answers each cycle from a queue of motion commands;\n"
    "dropping the driver disconnects, joining that thread.";

}  // namespace

const py::ClassSpec& StmoDriverClass::spec() {
  return py::class_spec<StmoDriverClass>(
      "StreamMotionDriver",
      {.doc = kDriverDoc,
       .signature = &kDriverSig,
       .dealloc = &StmoDriver::dealloc,
       .slots = kDriverSlots,
       .methods = kDriverMethods,
       .typing = kDriverTyping});
}

// Signals are not answered here because an object being destroyed has no caller to hand a
// handler's exception to. C++ exceptions stop here too, so that none leaves through the
// interpreter's C code.
void StmoDriverShape::drop(StmoDriverCore& core) {
  try {
    (void)disconnect_driver(core, false);
  } catch (const std::exception&) {
    // Only the address text can throw (no memory); the thread was joined.
  }
}

}  // namespace kestrune::stmo
