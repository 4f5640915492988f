/*
 * Implements the Python RmiDriver class over a DriverCore, which holds the configuration, the
 * sequence counter and, while connected, the link to the runner thread. connect() performs the
 * handshake detached from the interpreter and stores the resulting session; send() turns a Python
 * packet into a SendPacket, queues it for the runner and returns a handle that shares the
 * request's state. disconnect() takes the connection out of the core, posts a last request and
 * waits for the runner to end. Sending and version() need a shared borrow, so they may overlap,
 * while connect() and disconnect() need the driver to themselves.
 */
#include "rmi/driver.hpp"

#include <atomic>
#include <string>
#include <variant>

#include "py/args.hpp"
#include "py/bind.hpp"
#include "py/driver.hpp"
#include "rmi/errors_py.hpp"
#include "rmi/handle.hpp"
#include "rmi/handshake.hpp"
#include "rmi/mod.hpp"
#include "rmi/wire.hpp"
#include "runtime/log.hpp"
#include "thread_config_py.hpp"

namespace kestrune::rmi {

namespace {

constexpr const char* kTarget = "kestrune::rmi::driver";

// ---------------------------------------------------------------- the Python class

using DriverRegion = py::RegionOf<RmiDriverClass>;
DriverRegion* driver_of(PyObject* self) { return py::region<RmiDriverClass>(self); }

const char* const kConfigParam[] = {"config"};
constexpr const py::Type* kDriverSigTypes[] = {&py::class_type<DriverConfigClass>};
constexpr py::Signature kDriverSig{"RmiDriver.__new__()", kConfigParam, 1, 1, nullptr, 0, kDriverSigTypes};

// The driver keeps its own copy of the settings: changing the Python config object afterwards does
// not affect it. DriverCore lives on the heap because its atomic counter cannot be moved, while
// the Value around it is returned by value.
std::optional<RmiDriverClass::Value> make_driver(PyObject** a) {
  DriverConfig c;
  if (!py::extract<DriverConfigClass>(a[0], "config", c)) return std::nullopt;
  RmiDriverClass::Value v{std::make_unique<DriverCore>()};
  v.core->config = std::move(c);
  return v;
}

// The RMI-specific parts that py::Driver builds on. From them come connecting, exclusive,
// is_connected, has_connection_errored and dealloc, all used below.
struct RmiDriverShape {
  using Cls = RmiDriverClass;
  static constexpr std::string_view target = kTarget;
  static std::string address(const DriverCore& c) { return c.config.address_text(); }
  static log::Field address_field(std::string_view addr) { return log::str("addr", addr); }
  // A runner found dead is logged.
  static bool alive(DriverCore& c) { return check_runner_alive(c) != nullptr; }
};
using RmiDriver = py::Driver<RmiDriverShape>;

const char* const kThreadParams[] = {"thread_config"};
const char* const kThreadDefaults[] = {"None"};
constexpr const py::Type* kConnectSigTypes[] = {&py::type_hint<std::optional<ThreadConfig>>};
constexpr py::Signature kConnectSig{"connect()", kThreadParams, 1, 0, kThreadDefaults, 0, kConnectSigTypes};

// connect() with its argument read and the driver held.
PyObject* connect_held(DriverCore& core, const std::optional<ThreadConfig>& tc) {
  const std::string addr = RmiDriver::connecting(core);
  // A stored connection blocks a second connect(). disconnect() empties this field before anything
  // in it can fail, so connecting again is possible even after a disconnect() that raised.
  if (core.connection) {
    KLOG(log::Level::Warn, kTarget, "RmiDriver::connect called but already connected", log::str("addr", addr));
    return raise_structure("Driver already started");
  }
  // Other Python threads run during the handshake. core.config can still be read here because the
  // caller holds the driver exclusively and tc belongs to d_connect's frame.
  auto res = py::detached_with([&](py::Detached& d) {
    // Between wait slices: attached just long enough for signal handlers, so
    // Ctrl-C ends the connect; the handler's exception stays set for the raise.
    const AbortCheck interrupted = [&d] { return d.signalled(); };
    return open_session(core.config, tc, interrupted);
  });
  if (std::holds_alternative<Interrupted>(res)) return nullptr;
  if (auto* e = std::get_if<RmiError>(&res)) return raise_rmi_error(*e);
  Session& s = std::get<Session>(res);
  // Reset before the new connection is stored, so no request of this session is numbered from the
  // previous one's count.
  core.sequence_counter.store(0, std::memory_order_seq_cst);
  // Moves the link out of the session; s.reply is untouched and becomes the return value below.
  core.connection.emplace(RmiConnection{std::move(s.link), s.major_version, s.minor_version});
  KLOG(log::Level::Info, kTarget, "RmiDriver connected", log::str("addr", addr));
  return py::Conv<FrcConnectResponse>::to_py(s.reply);
}

PyObject* d_connect(PyObject* self, PyObject** a) {
  std::optional<ThreadConfig> tc;
  // Read before the driver is taken, so a bad thread_config is refused without touching the
  // driver.
  if (!extract_thread_config(a[0], tc)) return nullptr;
  return RmiDriver::exclusive(self, [&](DriverCore& core) { return connect_held(core, tc); });
}

// Queues pkt and wraps its state in a handle; cls is the response class the handle is to give. A
// failed send reports in one of two ways: a field name in nonfinite becomes a ValueError,
// otherwise err holds the reason.
PyObject* send_py(DriverCore& core, SendPacket pkt, PyObject* cls) {
  RmiError err;
  std::string nonfinite;
  auto sent = send_to_runner(core, std::move(pkt), err, nonfinite);
  if (!sent) {
    if (!nonfinite.empty()) {
      PyErr_Format(PyExc_ValueError, "packet field '%s' is not a finite number", nonfinite.c_str());
      return nullptr;
    }
    return raise_rmi_error(err);
  }
  return make_handle(HandleEntry{sent->name, std::move(sent->state), sent->sequence}, cls);
}

const char* const kPacketParam[] = {"packet"};
// Any request: its response class names what the handle gives.
constexpr py::Type kRequestArg = py::text_type("_Request[_R]");
constexpr const py::Type* kSendTypes[] = {&kRequestArg};
constexpr py::Signature kSendSig{"send()", kPacketParam, 1, 1, nullptr, 0, kSendTypes};

// `obj.name()`, with the name interned once rather than built per call.
// No function-local static: its guard would block other attached threads
// while this one may need them to pause.
template <const char* Name>
PyObject* call_no_args(PyObject* obj) {
  // One cell for each Name the template is used with. The interned string is kept for the life of
  // the process.
  static std::atomic<PyObject*> cell{nullptr};
  PyObject* name = cell.load(std::memory_order_acquire);
  if (!name) {
    PyObject* made = PyUnicode_InternFromString(Name);
    if (!made) return nullptr;
    // When the exchange fails it loads the winner's pointer into name, so both branches leave name
    // usable. The strong form matters: a spurious failure of the weak one would leave name null
    // after made is released.
    if (cell.compare_exchange_strong(name, made, std::memory_order_acq_rel)) {
      name = made;
    } else {
      Py_DECREF(made);  // another thread's copy won
    }
  }
  return PyObject_CallMethodNoArgs(obj, name);
}

// Named arrays, because a string literal cannot be a template argument for a const char*
// parameter.
constexpr char kIntoSendPacket[] = "into_send_packet";
constexpr char kCounterpartTypeinfo[] = "counterpart_typeinfo";

// Works with any object that offers the two methods called here, not with a fixed base class. The
// shared borrow is held across both calls into Python, so the connection cannot be taken away
// between conversion and queueing.
PyObject* d_send(PyObject* self, PyObject** a) {
  auto* r = driver_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  py::Ref sp = py::Ref::steal(call_no_args<kIntoSendPacket>(a[0]));
  if (!sp) return nullptr;
  SendPacket pkt;
  if (!py::Conv<SendPacket>::from_py(sp.get(), pkt)) return nullptr;
  // Called on the packet's type, not on the packet: the response class belongs to the class as a
  // whole.
  py::Ref cls = py::Ref::steal(call_no_args<kCounterpartTypeinfo>(reinterpret_cast<PyObject*>(Py_TYPE(a[0]))));
  if (!cls) return nullptr;
  // The method may be user code and return anything, but the handle needs a class.
  if (!PyType_Check(cls.get())) {
    py::raise_not_instance(cls.get(), "PyType");
    return nullptr;
  }
  return send_py(*r->value.core, std::move(pkt), cls.get());
}

// The connection leaves the driver first, so every later exit, by error or by Ctrl-C, leaves it
// disconnected.
PyObject* d_disconnect(PyObject* self) {
  auto* r = driver_of(self);
  py::ExclusiveBorrow b(r->borrow());
  if (!b) return nullptr;
  DriverCore& core = *r->value.core;
  std::optional<RmiConnection> conn = std::move(core.connection);
  // Moving from an optional leaves it engaged with a moved-from value; without the reset the
  // driver would still look connected.
  core.connection.reset();
  if (!conn) return raise_rmi_error(RmiError::of(RmiErrorKind::Disconnected));
  const std::string addr = core.config.address_text();
  KLOG(log::Level::Info, kTarget, "RmiDriver disconnecting", log::str("addr", addr));
  BlockPtr req = new_request();
  encode_packet_line(req->line, SendPacket(std::in_place_index<0>, Communication(std::in_place_type<FrcDisconnect>)));
  req->name = "FRC_Disconnect";
  req->disconnect = true;
  // Taken before req is moved into the post below; the returned handle reads the answer through
  // it.
  StatePtr state = state_of(req);
  std::error_code wake_error;  // the stop below wakes the runner anyway
  // Closed means the runner no longer takes requests, so no answer can come and the connection is
  // dropped at once.
  if (conn->link.post(RmiRequest{std::move(req)}, wake_error) == runtime::PostStatus::Closed) {
    py::drop_connection(conn);
    return raise_rmi_error(RmiError::io_msg(IoKind::Other, "sending on a closed channel"));
  }
  // The runner ends by itself within the disconnect wait; waiting for that
  // end in slices keeps Ctrl-C working, and the join after it is short.
  conn->link.request_stop();
  // No time limit is passed; a negative result means a Python exception is pending.
  if (py::wait_cell(conn->link.finished(), std::nullopt) < 0) {
    // Interrupted: end the runner at once rather than leave it behind.
    conn->link.abort();
    py::drop_connection(conn);
    return nullptr;
  }
  py::drop_connection(conn);
  KLOG(log::Level::Info, kTarget, "RmiDriver disconnected", log::str("addr", addr));
  PyTypeObject* t = py::type_of<FrcDisconnectResponseClass>();
  if (!t) return nullptr;
  // Sequence 0, because this request is built here and draws no number from sequence_counter. The
  // runner has already ended, so the handle's state is complete.
  return make_handle(HandleEntry{"FRC_Disconnect", std::move(state), 0}, reinterpret_cast<PyObject*>(t));
}

PyObject* d_version(PyObject* self) {
  return py::with_shared<RmiDriverClass>(self, [](const auto& v) -> PyObject* {
    const auto& c = v.core->connection;
    if (!c) Py_RETURN_NONE;
    return Py_BuildValue("(ii)", c->major_version, c->minor_version);
  });
}

// Index 1 selects the Command alternative of SendPacket; index 0, used in d_disconnect, is
// Communication.
SendPacket command_packet(Command c) { return SendPacket(std::in_place_index<1>, std::move(c)); }

// Queues reset and abort, waiting for each to complete before the next, then queues a second reset
// and returns its handle without waiting. The answers to the first two are not examined. The
// shared borrow lasts through the waits, so other threads can still send, but connect() and
// disconnect() cannot get the driver.
PyObject* d_send_full_reset(PyObject* self) {
  return py::with_shared<RmiDriverClass>(self, [](const auto& v) -> PyObject* {
    DriverCore& core = *v.core;
    const Command steps[] = {Command(std::in_place_type<FrcReset>), Command(std::in_place_type<FrcAbort>)};
    for (const Command& c : steps) {
      RmiError err;
      std::string nf;
      auto sent = send_to_runner(core, command_packet(c), err, nf);
      if (!sent) return raise_rmi_error(err);
      // The runner completes every request when it ends, so this returns.
      if (py::wait_cell(*sent->state, std::nullopt) < 0) return nullptr;
    }
    PyTypeObject* t = py::type_of<FrcResetResponseClass>();
    if (!t) return nullptr;
    return send_py(core, command_packet(Command(std::in_place_type<FrcReset>)), reinterpret_cast<PyObject*>(t));
  });
}

// connect and send are given no separate name here: it comes from their signature. kDriverTyping
// describes the same seven methods for the stubs and has to be kept in step.
const PyMethodDef kDriverMethods[] = {
    py::method<kConnectSig, &d_connect>(),
    py::method_noargs<&d_disconnect>("disconnect"),
    py::method_noargs<&RmiDriver::is_connected>("is_connected"),
    py::method_noargs<&RmiDriver::has_connection_errored>("has_connection_errored"),
    py::method_noargs<&d_version>("version"),
    py::method<kSendSig, &d_send>(),
    py::method_noargs<&d_send_full_reset>("send_full_reset"),
    {nullptr, nullptr, 0, nullptr},
};

// The type variable _R links this to kRequestArg: a request of type _Request[_R] yields
// RmiHandle[_R], so a type checker knows the response class.
constexpr py::Type kSendResult = py::text_type("RmiHandle[_R]");
constexpr py::Type kDisconnectResult = py::text_type("RmiHandle[FrcDisconnectResponse]");
constexpr py::Type kResetResult = py::text_type("RmiHandle[FrcResetResponse]");
constexpr py::Type kVersionResult = py::text_type("tuple[int, int] | None");
constexpr const char* kRaisesDisconnected =
    "ConnectionError: \"Fanuc appears to be disconnected\" without a live connection.";
constexpr py::Member kDriverTyping[] = {
    py::method_member("connect", py::class_type<FrcConnectResponseClass>, &kConnectSig,
                      "Makes the handshake on port 16001, connects to the port the controller names and starts "
                      "the runner thread; gives the controller's answer.",
                      {"OSError: the controller cannot be reached, or its handshake outlasts the configured "
                       "`timeout_secs`.\n"
                       "RuntimeError: the controller refuses the handshake or answers out of form (\"Fanuc "
                       "returned error#: ...\"), or reports a major version below the expected one."}),
    py::method_member("disconnect", kDisconnectResult, nullptr,
                      "Sends FRC_Disconnect ahead of the requests still queued and stops the runner thread; the "
                      "handle gives the controller's answer.",
                      {kRaisesDisconnected}),
    py::method_member("is_connected", py::kBoolType, nullptr, "Whether the connection is up and its runner alive."),
    py::method_member("has_connection_errored", py::kBoolType, nullptr,
                      "Whether the runner thread of the connection failed."),
    py::method_member("version", kVersionResult, nullptr,
                      "The controller's RMI (major, minor) version from the handshake; None without a connection."),
    py::method_member("send", kSendResult, &kSendSig,
                      "Queues a request for the runner thread; the handle gives the response of the request's "
                      "response class.",
                      {kRaisesDisconnected}),
    py::method_member("send_full_reset", kResetResult, nullptr,
                      "Sends reset, abort and reset, each after the one before is answered; the handle is the last "
                      "reset's.",
                      {kRaisesDisconnected}),
};

const PyType_Slot kDriverSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<RmiDriverClass, kDriverSig, &make_driver>)},
};
}  // namespace

const py::ClassSpec& RmiDriverClass::spec() {
  return py::class_spec<RmiDriverClass>(
      "RmiDriver",
      {.signature = &kDriverSig,
       .dealloc = &RmiDriver::dealloc,
       .slots = kDriverSlots,
       .methods = kDriverMethods,
       .typing = kDriverTyping,
       .summary = "One RMI connection to one controller, carried by a runner thread of its own."});
}

}  // namespace kestrune::rmi
