/*
 * Lets Python register for the packets of one controller and read them from three channels.
 * Constructing a receiver needs a running broker: the arguments are checked, the broker lock is
 * taken, and the registration half is posted to the broker while the reading half stays in the
 * Python object. Each channel property wraps a clone of one reader end together with that stream's
 * state. Channel methods then dispatch on the packet kind, take packets from the buffer and turn
 * them into Python objects, or look up an arrival time in the stream state.
 */
#include "hspo/receiver_py.hpp"
#include "py/duration.hpp"

#include <chrono>
#include <string>
#include <vector>

#include "hspo/broker_py.hpp"
#include "hspo/packets_py.hpp"
#include "py/address.hpp"
#include "py/args.hpp"
#include "py/convert.hpp"
#include "py/handle.hpp"
#include "runtime/log.hpp"

namespace kestrune::hspo {

namespace {

using sync::RecvStatus;

// Null rows end the tables below; CPython reads a method or getter table until it finds one.
constexpr PyMethodDef kMethodEnd{nullptr, nullptr, 0, nullptr};
constexpr PyGetSetDef kGetsetEnd{nullptr, nullptr, nullptr, nullptr, nullptr};
// The longest wait_for() stays away from the interpreter in one go, and so the longest a pending
// signal waits for its handler there.
constexpr auto kSignalSlice = std::chrono::milliseconds(100);
// Packets moved out of a channel per lock.
constexpr std::size_t kChunk = 256;

// ---------------------------------------------------------------- HspoReceiver

// An ipaddress object (its `packed` bytes) or the text of an address.
bool ip_from_py(PyObject* o, platform::SocketAddr& out) {
  // A missing attribute is not an error here: the call returns 0 and leaves the pointer null. A
  // negative result means that reading `packed` itself raised.
  PyObject* packed_raw = nullptr;
  if (PyObject_GetOptionalAttrString(o, "packed", &packed_raw) < 0) return false;
  py::Ref packed = py::Ref::steal(packed_raw);
  // A `packed` that is not bytes is ignored, and the object is tried as text instead.
  if (packed && PyBytes_Check(packed.get())) {
    const auto* data = reinterpret_cast<const std::byte*>(PyBytes_AS_STRING(packed.get()));
    const auto len = static_cast<std::size_t>(PyBytes_GET_SIZE(packed.get()));
    // An ipaddress object packs to 4 bytes for IPv4 or 16 for IPv6, in network order.
    auto a = platform::SocketAddr::from_bytes(std::span<const std::byte>(data, len));
    if (!a) {
      PyErr_SetString(PyExc_ValueError, "invalid packed length");
      return false;
    }
    out = *a;
    return true;
  }
  // str() is applied to whatever was passed, so any object whose text is an address is accepted,
  // not just str.
  py::Ref text = py::Ref::steal(PyObject_Str(o));
  if (!text) return false;
  Py_ssize_t n = 0;
  // The pointer belongs to `text`, which has to outlive the parse below.
  const char* s = PyUnicode_AsUTF8AndSize(text.get(), &n);
  if (!s) return false;
  auto a = platform::SocketAddr::parse(std::string_view(s, static_cast<std::size_t>(n)));
  if (!a) {
    PyErr_SetString(PyExc_ValueError, "invalid IP address syntax");
    return false;
  }
  out = *a;
  return true;
}

const char* const kReceiverParams[] = {"ip_of_interest", "packet_buffer_size", "connection_timeout_secs"};
// Texts for the signature only. The values really used are the initializers in
// make_receiver_value(), so change both together.
const char* const kReceiverDefaults[] = {"128", "0.016"};
constexpr const py::Type* kReceiverTypes[] = {&py::kIpAddressArgType, &py::kIntType, &py::kDurationSecsType};
// Three parameters, of which the first is required; the two defaults belong to the last two.
constexpr py::Signature kReceiverSig{"HspoReceiver.__new__()", kReceiverParams, 3, 1, kReceiverDefaults, 0,
                                     kReceiverTypes};

// All argument checks come before the broker lock, so a bad argument is reported without waiting
// for it and whether or not a broker runs. The address is converted after the buffer size and the
// timeout, so with several bad arguments their errors come first.
std::optional<ReceiverEnds> make_receiver_value(PyObject** a) {
  std::size_t capacity = 128;
  if (!py::arg_or(a[1], "packet_buffer_size", capacity)) return std::nullopt;
  double secs = 0.016;
  if (!py::arg_or(a[2], "connection_timeout_secs", secs)) return std::nullopt;
  platform::SocketAddr ip;
  if (!ip_from_py(a[0], ip)) return std::nullopt;
  runtime::Duration timeout;
  // Seconds that cannot be represented as a duration are refused here, with the exception already
  // set.
  if (!py::to_duration_checked(secs, timeout)) return std::nullopt;

  // The guard lives until the function returns, so one hold of the lock covers the null check,
  // life() and post(). An empty result means a signal handler raised during the wait, and its
  // exception is passed on.
  auto guard = lock_broker();
  if (!guard) return std::nullopt;
  if (!guard->broker) {
    raise_not_initialized();
    return std::nullopt;
  }
  // Two connected halves: `reg` is for the broker, `ends` is what the Python object keeps. The
  // broker's life() goes in as well, so it has to be non-null by now.
  auto [reg, ends] = make_receiver(ip, capacity, timeout, guard->broker->life());
  // The address text is built only when the message will be logged.
  if (log::enabled(log::Level::Info)) {
    const std::string shown = ip.ip_text();
    KLOG(log::Level::Info, kTarget, "HSPO registering receiver", log::display("ip", shown),
         log::unum("buffer_size", capacity));
  }
  // A refused post gives the same error as having no broker. The reader ends are dropped on
  // return, so no receiver exists without a registration.
  if (!guard->broker->post(std::move(reg))) {
    raise_not_initialized();
    return std::nullopt;
  }
  // A structured binding is not moved implicitly on return, so without std::move this would ask
  // for a copy.
  return std::move(ends);
}

// Runs on every property read, so `receiver.tcp is receiver.tcp` is false. The channel holds its
// own clone of the reader and its own handle on the stream state, not a reference to the receiver
// object.
template <class P>
PyObject* new_channel(const ReaderEnd<P>& end) {
  ChannelValue v{KindChannel<P>{end.rx.clone(sync::ReceiverRole::Counted), end.state}};
  return py::wrap<HspoChannelClass>(std::move(v));
}

// One getter for the three properties; the member pointer selects the stream at compile time.
template <auto Member>
PyObject* get_channel(PyObject* self, void*) {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return py::with_shared<HspoReceiverClass>(self, [](const ReceiverEnds& e) { return new_channel(e.*Member); });
  });
}

PyObject* is_connected(PyObject* self) {
  return py::with_shared<HspoReceiverClass>(self,
                                            [](const ReceiverEnds& e) { return PyBool_FromLong(e.is_connected()); });
}

const PyMethodDef kReceiverMethods[] = {
    py::method_noargs<&is_connected>("is_connected",
                                     "Returns `true` if a packet has been received from this robot recently."),
    kMethodEnd,
};

const PyGetSetDef kReceiverGetset[] = {
    {"tcp", &get_channel<&ReceiverEnds::tcp>, &py::set_read_only,
     const_cast<char*>("Returns the TCP cartesian position channel."), const_cast<char*>("tcp")},
    {"joint", &get_channel<&ReceiverEnds::joint>, &py::set_read_only, const_cast<char*>("Returns the joint angles channel."),
     const_cast<char*>("joint")},
    {"var", &get_channel<&ReceiverEnds::var>, &py::set_read_only, const_cast<char*>("Returns the variables channel."),
     const_cast<char*>("var")},
    kGetsetEnd,
};

// Spelled out as text because the stubs parameterize HspoChannel by packet class, while at run
// time one class serves the three kinds.
constexpr py::Type kTcpChannel = py::text_type("HspoChannel[TcpCartesianPositionPacket]");
constexpr py::Type kJointChannel = py::text_type("HspoChannel[JointAnglesPacket]");
constexpr py::Type kVarChannel = py::text_type("HspoChannel[VariablesPacket]");
constexpr py::Member kReceiverTyping[] = {
    py::method_member("is_connected", py::kBoolType),
    py::property_member("tcp", kTcpChannel),
    py::property_member("joint", kJointChannel),
    py::property_member("var", kVarChannel),
};

// The signature and the value builder meet here: tp_new is given kReceiverSig for the arguments
// and make_receiver_value() for the object's content.
const PyType_Slot kReceiverSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<HspoReceiverClass, kReceiverSig, &make_receiver_value>)},
};

// ---------------------------------------------------------------- HspoChannel

template <class F>
PyObject* on_kind(PyObject* self, F&& f) {
  // `f` is instantiated once per packet kind and runs inside the shared borrow of the channel,
  // which therefore lasts through a whole wait_for().
  return py::with_shared<HspoChannelClass>(
      self, [&](const ChannelValue& v) -> PyObject* { return std::visit([&](const auto& k) { return f(k); }, v.kind); });
}

// Takes what is buffered now, a chunk per lock, handing each packet to
// `f`: a producer faster than the caller must not keep it going.
template <class Rx, class F>
void take_buffered(const Rx& rx, F&& f) {
  // The size is read once and acts as a budget. With 600 packets buffered the requests are for
  // 256, 256 and 88; packets arriving meanwhile stay for the next call.
  std::size_t left = rx.size();
  std::vector<typename Rx::value_type> chunk;
  chunk.reserve(left < kChunk ? left : kChunk);
  while (left > 0) {
    chunk.clear();
    // Another reader may have emptied the buffer since size() was read. Without the break, `left`
    // would stop falling and the loop would spin.
    if (rx.try_recv_many(chunk, left < kChunk ? left : kChunk) != RecvStatus::Ok) break;
    // Counts what came, which may be less than what was asked for.
    left -= chunk.size();
    // The chunk is already out of the channel, so `f` can create Python objects without holding up
    // the producer.
    for (const auto& p : chunk) f(p);
  }
}

// Packets that arrive while this runs may remain, so the buffer is not guaranteed to be empty
// afterwards.
PyObject* ch_clear(PyObject* self) {
  return on_kind(self, [](const auto& k) -> PyObject* {
    take_buffered(k.rx, [](const auto&) {});
    Py_RETURN_NONE;
  });
}

// An empty buffer gives an empty list, never None. The list is nullptr only if it could not be
// created at all.
PyObject* ch_recv_all(PyObject* self) {
  return on_kind(self, [](const auto& k) -> PyObject* {
    py::Ref list = py::Ref::steal(PyList_New(0));
    if (!list) return nullptr;
    take_buffered(k.rx, [&](const auto& p) {
      py::Ref obj = py::Ref::steal(packet_into_py(p));
      if (!obj || PyList_Append(list.get(), obj.get()) < 0) {
        // Out of memory: this packet is lost, the others are still handed over.
        PyErr_Clear();
      }
    });
    return list.release();
  });
}

// Every status but Ok becomes None, so a caller cannot tell an empty buffer or an elapsed timeout
// from any other reason for getting nothing.
template <class P>
PyObject* taken_or_none(RecvStatus s, const P& p) {
  if (s != RecvStatus::Ok) Py_RETURN_NONE;
  PyObject* obj = packet_into_py(p);
  if (!obj) {
    PyErr_Clear();  // the packet is lost, as the interpreter could not hold it
    Py_RETURN_NONE;
  }
  return obj;
}

PyObject* ch_try_recv(PyObject* self) {
  return on_kind(self, [](const auto& k) -> PyObject* {
    // A C++ record is filled first and converted afterwards, so `p` is read only when the status
    // is Ok.
    typename std::decay_t<decltype(k.rx)>::value_type p;
    return taken_or_none(k.rx.try_recv(p), p);
  });
}

const char* const kWaitParams[] = {"timeout_secs"};
constexpr const py::Type* kWaitTypes[] = {&py::kDurationSecsType};
constexpr py::Signature kWaitSig{"wait_for()", kWaitParams, 1, 1, nullptr, 0, kWaitTypes};

PyObject* ch_wait_for(PyObject* self, PyObject** a) {
  double secs = 0;
  if (!py::arg(a[0], "timeout_secs", secs)) return nullptr;
  runtime::Duration d;
  if (!py::to_duration_checked(secs, d)) return nullptr;
  // A deadline beyond the clock's range saturates: no deadline.
  const time_util::Deadline deadline = time_util::deadline_after(d.saturated());
  return on_kind(self, [&](const auto& k) -> PyObject* {
    typename std::decay_t<decltype(k.rx)>::value_type p;
    // Tried before looking at the deadline, so a timeout of 0 still returns a packet that is
    // already buffered. A status other than Empty skips the waiting altogether.
    RecvStatus s = k.rx.try_recv(p);
    if (s == RecvStatus::Empty) {
      // In slices, so that a signal handler (Ctrl-C) runs at least every 100 ms.
      for (;;) {
        const auto now = time_util::MonoClock::now();
        if (now >= deadline) break;
        // The last slice is cut to the time left: a timeout of 0.25 s waits 100, 100 and then
        // about 50 ms.
        const auto until = deadline - now < kSignalSlice ? deadline : now + kSignalSlice;
        // Other Python threads run during this wait. The lambda touches just the C++ record and
        // the receiver, which need no interpreter.
        s = py::detached([&] { return k.rx.recv_until(p, until); });
        // A packet ends the loop, and so does any status that further waiting would not change
        // into one.
        if (s != RecvStatus::Timeout) break;
        // Reached only after a slice that timed out, so no packet is lost when a handler raises.
        if (PyErr_CheckSignals() < 0) return nullptr;
      }
    }
    return taken_or_none(s, p);
  });
}

const char* const kReceivedAtParams[] = {"packet"};
// A packet of the channel's kind.
constexpr py::Type kPacketArg = py::text_type("_T");
constexpr const py::Type* kReceivedAtTypes[] = {&kPacketArg};
constexpr py::Signature kReceivedAtSig{"received_at()", kReceivedAtParams, 1, 1, nullptr, 0, kReceivedAtTypes};

// The packet object carries no arrival time itself; its index and clock are the key for finding it
// in this channel's stream state.
PyObject* ch_received_at(PyObject* self, PyObject** a) {
  PyObject* packet = a[0];
  return on_kind(self, [&](const auto& k) -> PyObject* {
    using P = typename std::decay_t<decltype(k.rx)>::value_type;
    using Cls = typename PacketClassOf<P>::type;
    PyTypeObject* t = py::type_of<Cls>();
    if (!t) return nullptr;
    // Each stream has its own state, so a packet of another kind is refused rather than looked up
    // among unrelated index and clock values. The check also has to precede region(), which treats
    // the object as a Cls.
    if (!PyObject_TypeCheck(packet, t)) return py::raise_not_instance(packet, Cls::spec().name);
    std::uint32_t index = 0;
    std::uint32_t clock = 0;
    {
      auto* r = py::region<Cls>(packet);
      // The inner block ends the borrow as soon as both numbers are copied, before the stream
      // state is consulted.
      py::SharedBorrow b(r->borrow());
      if (!b) return nullptr;
      index = r->value.index;
      clock = r->value.clock;
    }
    const auto at = k.state->received_at(index, clock);
    if (!at) Py_RETURN_NONE;
    return PyFloat_FromDouble(time_util::to_unix_seconds(*at));
  });
}

// The class_getitem entry lets annotations such as HspoChannel[JointAnglesPacket] be evaluated at
// run time.
const PyMethodDef kChannelMethods[] = {
    py::method_noargs<&ch_clear>("clear", "Discards all buffered packets."),
    py::method_noargs<&ch_recv_all>("recv_all", "Drains and returns all buffered packets."),
    py::method_noargs<&ch_try_recv>(
        "try_recv",
        "Returns the next buffered packet without blocking, or `None` if the buffer is empty."),
    py::method<kWaitSig, &ch_wait_for>("Blocks until a packet is received or the timeout elapses."),
    py::method<kReceivedAtSig, &ch_received_at>(
        "Returns the system time the broker received `packet` as seconds since\n"
        "the Unix epoch, or `None` if nothing has been received on this stream yet."),
    py::class_getitem_def(),
    kMethodEnd,
};

// `_T` in these texts is the type parameter declared in HspoChannelClass::spec().
constexpr py::Type kPackets = py::text_type("list[_T]");
constexpr py::Type kPacketOrNone = py::text_type("_T | None");
constexpr py::Type kTimeOrNone = py::optional_type(py::kFloatType);
constexpr py::Member kChannelTyping[] = {
    py::method_member("clear", py::kNoneType),
    py::method_member("recv_all", kPackets),
    py::method_member("try_recv", kPacketOrNone),
    py::method_member("wait_for", kPacketOrNone, &kWaitSig),
    py::method_member("received_at", kTimeOrNone, &kReceivedAtSig),
};

}  // namespace

// kReceiverSig appears here and in the tp_new slot, so the documented signature is the one that
// parses the call.
const py::ClassSpec& HspoReceiverClass::spec() {
  return py::class_spec<HspoReceiverClass>(
      "HspoReceiver",
      {.doc = "Receives HSPO (High Speed Position Output) packets from a specific FANUC controller.\n\n"
              "Created via [`initialize_broker`] followed by `try_new`. Packets are buffered internally\n"
              "and can be consumed via the [`tcp`](Self::tcp), [`joint`](Self::joint), and [`var`](Self::var) "
              "channels.",
       .signature = &kReceiverSig,
       .slots = kReceiverSlots,
       .methods = kReceiverMethods,
       .getset = kReceiverGetset,
       .typing = kReceiverTyping});
}

// No signature or constructor slot is given, as channels come from the properties of a receiver.
const py::ClassSpec& HspoChannelClass::spec() {
  return py::class_spec<HspoChannelClass>(
      "HspoChannel", {.doc = "A channel for receiving HSPO packets of a specific type.",
                      .methods = kChannelMethods,
                      .typing = kChannelTyping,
                      .type_params = "_T"});
}

}  // namespace kestrune::hspo
