/*
 * Opens, uses and ends the connection between an HmiDriver object and its runner thread. connect
 * spawns the runner, stores the connection in the core with ready false, then makes two handshake
 * exchanges and a CLRASG command before it sets ready; disconnect takes the connection out, posts
 * a shutdown and joins the runner. Both hold the core exclusively because they replace the
 * connection, while clear_alarms just sends and shares it. The request functions near the end
 * check integer ranges, call the Python-free request path and raise its HmiError as a Python
 * exception.
 */
#include "hmi/driver.hpp"
#include "py/address.hpp"
#include "py/duration.hpp"

#include "hmi/asg_py.hpp"
#include "hmi/ports_py.hpp"

#include <cmath>
#include <string_view>
#include <utility>
#include <variant>

#include "py/args.hpp"
#include "py/bind.hpp"
#include "py/os_error.hpp"
#include "runtime/log.hpp"
#include "thread_config_py.hpp"

namespace kestrune::hmi {

namespace {

constexpr double kDefaultConnectSecs = 1.0;

// ---------------------------------------------------------------- construction

const char* const kAddrParam[] = {"addr"};
constexpr const py::Type* kDriverTypes[] = {&py::kIpAddressArgType};
constexpr py::Signature kDriverSig{"HmiDriver.__new__()", kAddrParam, 1, 1, nullptr, 0, kDriverTypes};

std::optional<HmiDriverClass::Value> make_driver(PyObject** a) {
  platform::SocketAddr addr;
  if (!py::ip_address_arg(a[0], addr)) {
    py::add_note("addr");
    return std::nullopt;
  }
  return HmiDriverClass::Value{std::make_unique<HmiCore>(addr)};
}

// ---------------------------------------------------------------- connection life

void post_shutdown(HmiConnection& conn) {
  std::error_code wake_error;
  (void)conn.link.post(shutdown_request(), wake_error);  // a runner already gone needs none
}

// Waits for the runner to end after a shutdown, then joins it.  The wait
// goes in slices, so Ctrl-C still works; an interrupted wait aborts the
// runner before the join.  False with the signal handler's exception set.
bool join_runner(HmiConnection& conn) {
  conn.link.request_stop();
  // Without a deadline the wait ends when the runner has finished or with a negative result for a
  // raised exception, so a timeout needs no case here.
  const bool interrupted = py::wait_cell(conn.link.finished(), std::nullopt) < 0;
  if (interrupted) conn.link.abort();
  // Reached on both paths, so the thread is joined before the connection object goes away even
  // when Ctrl-C cut the wait short. The join blocks detached from the interpreter, which lets
  // other Python threads run.
  py::detached([&] { conn.link.stop(); });
  return !interrupted;
}

// An error met on a connection whose runner has ended is the runner's own:
// however the race between the handshake and a failed connect goes, the
// caller sees the same error.
HmiError runner_error_or(const HmiConnection& conn, HmiError e) {
  // While the runner is alive, e is the request's own failure. Afterwards the stored end error
  // wins, as a copy because the record stays in the connection; a runner that left no error gives
  // e back.
  if (conn.link.alive()) return e;
  if (const HmiError* end = conn.end->get()) return end->copy();
  return e;
}

// Sends one handshake message and waits for its answer until `deadline`.
std::optional<Message> exchange(HmiConnection& conn, Message msg, time_util::Deadline deadline) {
  // Each nullopt below leaves a Python exception set, so callers return nullptr at once. The
  // deadline is a point in time, not a length, so what one exchange uses up is gone for the next.
  auto sent = post_message(conn, std::move(msg));
  if (!sent) {
    hmi_error_to_py(sent.error());
    return std::nullopt;
  }
  const StatePtr& state = sent.value();
  const int r = wait_state_py(*state, deadline);
  if (r < 0) return std::nullopt;
  if (r == 0) {
    hmi_error_to_py(HmiError::of(HmiErrorKind::Timeout));
    return std::nullopt;
  }
  // A set state may hold an error instead of a Message, so the wait's success alone does not prove
  // an answer.
  auto out = take_response(*state);
  if (!out) {
    hmi_error_to_py(out.error());
    return std::nullopt;
  }
  return std::move(out).value();
}

const char* const kConnectParams[] = {"timeout_secs", "thread_config"};
// The default for timeout_secs is shown as an ellipsis; the number itself is kDefaultConnectSecs,
// applied in connect_held.
const char* const kConnectDefaults[] = {"...", "None"};
constexpr const py::Type* kConnectTypes[] = {&py::kPositiveDurationSecsType,
                                            &py::type_hint<std::optional<ThreadConfig>>};
constexpr py::Signature kConnectSig{"connect()", kConnectParams, 2, 0, kConnectDefaults, 0, kConnectTypes};

// connect() with the driver held.
PyObject* connect_held(HmiCore& core, PyObject** a) {
  double secs = kDefaultConnectSecs;
  if (!py::arg_or(a[0], "timeout_secs", secs)) return nullptr;
  std::optional<ThreadConfig> tc;
  if (!extract_thread_config(a[1], tc)) return nullptr;
  // Tested before the conversion, so that 0 and -1 get this text and not an error of the
  // conversion. NaN compares false here and goes on to to_duration_checked.
  if (secs <= 0) return hmi_error_to_py(HmiError::other("timeout_secs must be positive"));
  runtime::Duration budget;
  if (!py::to_duration_checked(secs, budget)) return nullptr;
  const std::string addr = HmiDriver::connecting(core);
  // A positive value can still become zero nanoseconds: 1e-10 s passes the test above and is
  // stopped here.
  if (budget.is_zero()) return hmi_error_to_py(HmiError::other("Timeout must be positive"));
  if (core.connection) {
    // On a working connection connect does nothing more: the arguments have been checked, but the
    // new timeout and thread_config have no effect on the running thread.
    if (core.connection->ready && core.connection->link.alive()) Py_RETURN_NONE;
    // A failed handshake or a runner that has ended: start over for real.
    std::optional<HmiConnection> old = std::move(core.connection);
    // Moving from an optional leaves it engaged with a moved-from value, so it has to be emptied
    // explicitly. The core then holds no connection if join_runner is interrupted and connect
    // returns early.
    core.connection.reset();
    post_shutdown(*old);
    if (!join_runner(*old)) return nullptr;
  }

  std::optional<std::variant<HmiRunnerHandle, SpawnError>> spawned =
      py::detached([&] { return std::optional<std::variant<HmiRunnerHandle, SpawnError>>(spawn_hmi_runner(core.addr, tc)); });
  // A spawn fails in one of two ways: a set thread field is raised through raise_os_error,
  // otherwise the HmiError inside is raised. The core still has no connection in both cases.
  if (auto* e = std::get_if<SpawnError>(&*spawned)) {
    if (e->thread) return py::raise_os_error(e->thread);
    return hmi_error_to_py(e->error);
  }
  HmiRunnerHandle& started = std::get<HmiRunnerHandle>(*spawned);
  // The sequence starts again at 0 for the new runner. post_message is not given the core, so the
  // two handshake messages are counted by hand below, and the counter stands at 2 when CLRASG is
  // written.
  core.seq.store(0, std::memory_order_relaxed);
  // Stored before the handshake because write_command is given the core, not the connection. After
  // a failed handshake it stays there with ready false, and the next connect shuts it down and
  // starts over.
  core.connection.emplace(HmiConnection{std::move(started.link), std::move(started.end), false});
  HmiConnection& conn = *core.connection;

  // One budget for the three waits; starting the runner is not part of it.
  const time_util::Deadline deadline = time_util::deadline_after(budget.saturated());
  // With the default 1 s, an INIT answered after 0.4 s leaves 0.6 s for the second message and
  // CLRASG together.
  auto ack = exchange(conn, init_message(), deadline);
  if (!ack) return nullptr;
  core.seq.fetch_add(1, std::memory_order_relaxed);
  if (!is_init_ack(*ack)) {
    KLOG(log::Level::Error, kDriverTarget, "Failed to connect HmiDriver: did not receive expected ACKs",
         log::display("addr", addr));
    return hmi_error_to_py(HmiError::other("Failed to receive ACK for INIT"));
  }
  // The content of this second answer is not examined; its arrival before the deadline is enough.
  if (!exchange(conn, second_handshake_message(), deadline)) return nullptr;
  core.seq.fetch_add(1, std::memory_order_relaxed);

  const std::string clear[] = {"CLRASG"};
  auto cmd = write_command(core, kCommandIndex, clear);
  // The runner may end between the second answer and this write; its own error then replaces the
  // one from write_command.
  if (!cmd) return hmi_error_to_py(runner_error_or(conn, std::move(cmd).error()));
  const HmiRequestHandle<Unit>& h = cmd.value();
  const int w = wait_state_py(*h.state, deadline);
  if (w < 0) return nullptr;
  if (w == 0) return hmi_error_to_py(HmiError::of(HmiErrorKind::Timeout));
  // A set state says just that the request has ended; decode_outcome tells success from a stored
  // error.
  if (auto done = decode_outcome(h); !done) return hmi_error_to_py(done.error());
  // Set after the last step that can fail, since ready together with a live runner makes later
  // connect calls return early.
  conn.ready = true;
  core.reset_asg();
  KLOG(log::Level::Info, kDriverTarget, "HmiDriver connected", log::display("addr", addr));
  Py_RETURN_NONE;
}

PyObject* d_connect(PyObject* self, PyObject** a) {
  return HmiDriver::exclusive(self, [&](HmiCore& core) { return connect_held(core, a); });
}

PyObject* disconnect_held(HmiCore& core) {
  // Taken out before anything else, so a second disconnect raises "Not connected" and the core is
  // empty even if the wait for the runner is interrupted.
  std::optional<HmiConnection> conn = std::move(core.connection);
  core.connection.reset();
  if (!conn) return hmi_error_to_py(HmiError::of(HmiErrorKind::NotConnected));
  const std::string addr = core.addr_text();
  KLOG(log::Level::Info, kDriverTarget, "HmiDriver disconnecting", log::display("addr", addr));
  post_shutdown(*conn);
  KLOG(log::Level::Info, kDriverTarget, "HmiDriver disconnected", log::display("addr", addr));
  if (!join_runner(*conn)) return nullptr;
  Py_RETURN_NONE;
}

PyObject* d_disconnect(PyObject* self) { return HmiDriver::exclusive(self, &disconnect_held); }

PyObject* d_clear_alarms(PyObject* self) {
  // The handle is returned without waiting for the controller; reading it later gives None or
  // raises the request's error.
  return HmiDriver::shared(self, [](HmiCore& core) -> PyObject* {
    const std::string text[] = {"CLRALM"};
    auto h = write_command_py(core, kCommandIndex, text);
    if (!h) return nullptr;
    return hmi_handle_into_py(std::move(h->state), &unit_result_to_py, h->first, h->second);
  });
}

// Registration order.
const PyMethodDef kDriverMethods[] = {
    py::method<kConnectSig, &d_connect>(),
    py::method_noargs<&d_disconnect>("disconnect"),
    py::method_noargs<&HmiDriver::is_connected>("is_connected"),
    py::method_noargs<&HmiDriver::has_connection_errored>("has_connection_errored"),
    py::method_varargs("register_asg", &hmi_register_asg),
    py::method_varargs("register_sysvar_asg", &hmi_register_sysvar_asg),
    py::method_varargs("register_asg_array", &hmi_register_asg_array),
    py::method_varargs("register_sysvar_asg_array", &hmi_register_sysvar_asg_array),
    hmi_write_def(),
    hmi_write_unsafe_def(),
    hmi_read_def(),
    py::method_noargs<&d_clear_alarms>("clear_alarms"),
    {nullptr, nullptr, 0, nullptr},
};

// The register and port methods are typed beside their code.
constexpr py::Member kDriverTyping[] = {
    py::method_member("connect", py::kNoneType, &kConnectSig,
                      "Connects to the SNPX HMI on port 60008, starts the runner thread and makes the handshake "
                      "within `timeout_secs` (1 s by default).",
                      {"TimeoutError: \"Timeout\" when the handshake is not done within `timeout_secs`.\n"
                       "OSError: \"I/O Error: \" and the system's text: the controller cannot be reached.\n"
                       "Exception: \"Other Error: timeout_secs must be positive\" for a `timeout_secs` of 0 or less, "
                       "\"Other Error: Timeout must be positive\" for one that rounds to 0 ns."}),
    py::method_member("disconnect", py::kNoneType, nullptr, "Stops the runner thread and closes the connection."),
    py::method_member("is_connected", py::kBoolType, nullptr,
                      "Whether the handshake has succeeded and the runner thread is alive."),
    py::method_member("has_connection_errored", py::kBoolType, nullptr,
                      "Whether the runner thread of the connection failed."),
    py::method_member("clear_alarms", kDoneHandleType, nullptr, "Clears the controller's alarms (the CLRALM command)."),
};

const PyType_Slot kDriverSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<HmiDriverClass, kDriverSig, &make_driver>)},
};

constexpr const char* kDriverDoc =
    "The main driver struct for interfacing with a FANUC robot via SNPX HMI.\n"
    "This struct manages the connection to the HMI, sending commands, reading/writing data ports, and registering "
    "ASG variables.";

// ---------------------------------------------------------------- the request path for Python

bool out_of_range() {
  PyErr_SetString(PyExc_ValueError, "out of range integral type conversion attempted");
  return false;
}

}  // namespace

const py::ClassSpec& HmiDriverClass::spec() {
  // Joined once, on the first call, and kept for the rest of the program, so a spec that refers to
  // it stays valid.
  static const std::vector<py::Member> typing = py::joined_typing({kDriverTyping, hmi_register_typing(),
                                                                   hmi_port_typing()});
  return py::class_spec<HmiDriverClass>(
      "HmiDriver", {.doc = kDriverDoc,
                    .signature = &kDriverSig,
                    .dealloc = &HmiDriver::dealloc,
                    .slots = kDriverSlots,
                    .methods = kDriverMethods,
                    .typing = typing,
                    .summary = "One SNPX HMI connection to one controller, carried by a runner thread of its own."});
}

HmiCore* hmi_driver_core(PyObject* o, const char* param) {
  if (!py::is_instance<HmiDriverClass>(o)) {
    // The check can fail with an exception already pending; that one is kept, and the TypeError is
    // raised when there is none. Either way the note names the parameter.
    if (!PyErr_Occurred()) py::raise_not_instance(o, "HmiDriver");
    py::add_note(param);
    return nullptr;
  }
  return &HmiDriver::core(o);
}

std::optional<StatePtr> send_hmi_message_py(HmiCore& core, Message msg) {
  auto sent = send_hmi_message(core, std::move(msg));
  if (!sent) {
    hmi_error_to_py(sent.error());
    return std::nullopt;
  }
  return std::move(sent).value();
}

std::optional<HmiRequestHandle<std::vector<std::int16_t>>> request_register_read_py(HmiCore& core,
                                                                                   std::uint64_t index,
                                                                                   std::uint64_t count) {
  // Checked before the casts below, which would wrap: index 65536 would become 0, and 65537 would
  // read register 1.
  if (index > 0xFFFF || count > 0xFFFF) {
    out_of_range();
    return std::nullopt;
  }
  auto h = request_register_read(core, static_cast<std::uint16_t>(index), static_cast<std::uint16_t>(count));
  if (!h) {
    hmi_error_to_py(h.error());
    return std::nullopt;
  }
  return std::move(h).value();
}

std::optional<HmiRequestHandle<Unit>> write_command_py(HmiCore& core, std::uint64_t index,
                                                       std::span<const std::string> items) {
  // Length of the joined text, with one separator between neighbours: "AB" and "CDE" give 1 + 2 +
  // 3 = 6, a lone "CLRASG" gives 6. The test for an empty list keeps size() - 1 from wrapping to a
  // huge value.
  std::size_t len = items.empty() ? 0 : items.size() - 1;
  for (const std::string& s : items) len += s.size();
  if (index > 0xFFFF || len > kMaxPayload) {
    out_of_range();
    return std::nullopt;
  }
  auto h = write_command(core, static_cast<std::uint16_t>(index), items);
  if (!h) {
    hmi_error_to_py(h.error());
    return std::nullopt;
  }
  return std::move(h).value();
}

int wait_state_py(const HmiHandleState& state, time_util::Deadline deadline) {
  return py::wait_cell(state, deadline);
}

}  // namespace kestrune::hmi
