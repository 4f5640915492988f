#include "rmi/driver.hpp"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cmath>
#include <cstring>
#include <deque>

#include "runtime/log.hpp"
#include "platform/error.hpp"
#include "platform/socket.hpp"
#include "py/args.hpp"
#include "rmi/codec.hpp"
#include "rmi/rmi_handle.hpp"
#include "thread_config_py.hpp"

namespace kestrune::rmi {

namespace {
constexpr const char* kTarget = "kestrune::rmi::driver";
constexpr const char* kHandleTarget = "kestrune::rmi::rmi_handle";
constexpr std::uint16_t kRmiPort = 16001;
}  // namespace

// ---------------------------------------------------------------- software options

const char* fmt_software_option(SoftwareOption o) noexcept {
  switch (o) {
    case SoftwareOption::R640: return "R640";
    case SoftwareOption::R792: return "R792";
    case SoftwareOption::R806: return "R806";
    case SoftwareOption::R904: return "R904";
    case SoftwareOption::R921: return "R921";
  }
  return "?";
}

// ---------------------------------------------------------------- errors

namespace {

constexpr const char* kFanucTexts[] = {
    "Internal System Error.", "Invalid UTool Number.", "Invalid UFrame Number.", "Invalid Position Register.",
    "Invalid Speed Override.", "Cannot Execute TP program.", "Controller Servo is Off.",
    "Cannot Execute TP program.", "RMI is Not Running.", "TP Program is Not Paused.", "Cannot Resume TP Program.",
    "Cannot Reset Controller.", "Invalid RMI Command.", "RMI Command Fail.", "Invalid Controller State.",
    "Please Cycle Power.", "Invalid Payload Schedule.", "Invalid Motion Option.", "Invalid Vision Register.",
    "Invalid RMI Instruction.", "Invalid Value.", "Invalid Text String.", "Invalid Position Data.",
    "RMI is In HOLD State.", "Remote Device Disconnected.", "Robot is Already Connected.", "Wait for Command Done.",
    "Wait for Instruction Done.", "Invalid sequence ID number.", "Invalid Speed Type.", "Invalid Speed Value.",
    "Invalid Term Type.", "Invalid Term Value.", "Invalid LCB Port Type.", "Invalid ACC Value.",
    "Invalid Destination Position.", "Invalid VIA Position.", "Invalid Port Number.", "Invalid Group Number.",
    "Invalid Group Mask.", "Joint motion with COORD.", "Incremental motn with COORD.", "Robot in Single Step Mode.",
    "Invalid Position Data Type.", "Ready for ASCII Packet.", "ASCII Conversion Failed.",
    "Invalid ASCII Instruction.", "Invalid Number of Groups.", "Invalid Instruction packet.",
    "Invalid ASCII String packet.", "Invalid ASCII string size.", "Invalid Application Tool.",
    "Invalid Call Program Name.",
};
static_assert(std::size(kFanucTexts) == 53);

const char* io_kind_text(int err) noexcept {
  switch (err) {
    case ECONNRESET: return "connection reset";
    case ECONNREFUSED: return "connection refused";
    case ECONNABORTED: return "connection aborted";
    case ENOTCONN: return "not connected";
    case EADDRINUSE: return "address in use";
    case EADDRNOTAVAIL: return "address not available";
    case EPIPE: return "broken pipe";
    case EAGAIN: return "operation would block";
    case ETIMEDOUT: return "timed out";
    case EINTR: return "operation interrupted";
    case EHOSTUNREACH: return "host unreachable";
    case ENETUNREACH: return "network unreachable";
    case EACCES:
    case EPERM: return "permission denied";
    case EINVAL: return "invalid input parameter";
    default: return "other error";
  }
}

}  // namespace

std::string fmt_fanuc_error_code(std::uint32_t code) {
  std::string out = code >= 0x270401 && code <= 0x270435 ? kFanucTexts[code - 0x270401] : "Unrecognized FANUC Error ID";
  out += " (";
  out += std::to_string(code);
  out += ')';
  return out;
}

std::string RmiError::io_text() const {
  if (io == IoKind::Os) return platform::os_error_text(static_cast<int>(code));
  return text;
}

std::string RmiError::display() const {
  switch (kind) {
    case RmiErrorKind::Json: return "JSON error: " + text;
    case RmiErrorKind::PacketStructure: return "Rmi packet structure error: " + text;
    case RmiErrorKind::PacketTypeMismatch: return "Packet type does not match expected type";
    case RmiErrorKind::NotFulfilled: return "Response has not been fulfilled yet";
    case RmiErrorKind::Timeout: return "Operation timed out";
    case RmiErrorKind::FeatureGate: return "Rmi feature gate validation error: " + text;
    case RmiErrorKind::UnrecognizedPacket: return "Received an unrecognized packet from the robot";
    case RmiErrorKind::StringParse: {
      std::string out = "Failed to parse RMI string: ";
      if (len == 0) {
        out += "incomplete utf-8 byte sequence from index " + std::to_string(code);
      } else {
        out += "invalid utf-8 sequence of " + std::to_string(len) + " bytes from index " + std::to_string(code);
      }
      return out;
    }
    case RmiErrorKind::Fanuc: return "Fanuc returned error#: " + fmt_fanuc_error_code(code);
    case RmiErrorKind::Io: return "Failed to send data: " + io_text();
    case RmiErrorKind::Disconnected: return "Fanuc appears to be disconnected";
    case RmiErrorKind::Initialize: return "Failed to initialize: " + text;
    case RmiErrorKind::SystemFault: return "Rmi system fault or terminate received";
  }
  return {};
}

RmiError RmiError::copy_out() const {
  if (kind != RmiErrorKind::Io) return *this;
  const char* t = "other error";
  switch (io) {
    case IoKind::Os: t = io_kind_text(static_cast<int>(code)); break;
    case IoKind::InvalidInput: t = "invalid input parameter"; break;
    case IoKind::WriteZero: t = "write zero"; break;
    case IoKind::Other: t = "other error"; break;
    case IoKind::ShortText: t = text.c_str(); break;
  }
  return io_msg(IoKind::ShortText, t);
}

std::nullptr_t raise_rmi_error(const RmiError& e) noexcept {
  try {
    switch (e.kind) {
      case RmiErrorKind::StringParse: {
        const std::size_t start = e.code;
        const std::size_t end = e.len == 0 ? e.text.size() : start + e.len;
        const std::string reason = e.display();
        PyObject* exc = PyUnicodeDecodeError_Create("utf-8", e.text.data(), static_cast<Py_ssize_t>(e.text.size()),
                                                    static_cast<Py_ssize_t>(start), static_cast<Py_ssize_t>(end),
                                                    reason.c_str());
        if (exc) {
          PyErr_SetObject(PyExc_UnicodeDecodeError, exc);
          Py_DECREF(exc);
        }
        return nullptr;
      }
      case RmiErrorKind::Io: PyErr_SetString(PyExc_OSError, e.io_text().c_str()); return nullptr;
      case RmiErrorKind::Disconnected: PyErr_SetString(PyExc_ConnectionError, "Fanuc appears to be disconnected"); return nullptr;
      default: PyErr_SetString(PyExc_RuntimeError, e.display().c_str()); return nullptr;
    }
  } catch (...) {
    PyErr_NoMemory();
  }
  return nullptr;
}

std::optional<Utf8Fault> check_utf8(std::string_view s) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return Utf8Fault{i, 1};
    }
    for (std::size_t k = 1; k <= need; ++k) {
      if (i + k >= n) return Utf8Fault{i, 0};
      const unsigned char d = p[i + k];
      const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
      if (d < l || d > h) return Utf8Fault{i, static_cast<std::uint32_t>(k)};
    }
    i += need + 1;
  }
  return std::nullopt;
}

RmiError string_parse_error(std::string_view bytes, Utf8Fault f) {
  RmiError e = RmiError::of(RmiErrorKind::StringParse, std::string(bytes));
  e.code = static_cast<std::uint32_t>(f.index);
  e.len = f.len;
  return e;
}

// ---------------------------------------------------------------- feature gates

namespace {

enum class Req : std::uint8_t { Major, Option, Requires, Excludes };
struct Requirement {
  Req kind;
  std::uint16_t value;
  const char* field;
};
struct Rule {
  const char* name;
  std::span<const Requirement> reqs;
};

constexpr Requirement kAlimReqs[] = {{Req::Major, 5, nullptr}, {Req::Option, 921, nullptr}};
constexpr Requirement kToolOffsetReqs[] = {{Req::Major, 4, nullptr}};
constexpr Requirement kLcbReqs[] = {{Req::Requires, 0, "LCBType"},
                                    {Req::Requires, 0, "LCBValue"},
                                    {Req::Requires, 0, "PortType"},
                                    {Req::Requires, 0, "portNumber"},
                                    {Req::Requires, 0, "portValue"}};
constexpr Requirement kMrotReqs[] = {{Req::Option, 640, nullptr}, {Req::Requires, 0, "WristJoint"}};
constexpr Requirement kCallReqs[] = {{Req::Major, 4, nullptr}};

const Rule kAllRules[] = {
    {"ALIM", kAlimReqs},        {"ALIMREG", kAlimReqs},    {"ToolOffsetPRNumber", kToolOffsetReqs},
    {"LCBType", kLcbReqs},      {"LCBValue", kLcbReqs},    {"PortType", kLcbReqs},
    {"portNumber", kLcbReqs},   {"portValue", kLcbReqs},   {"MROT", kMrotReqs},
};
// Spelled as the controller documentation spells it; matches no wire name.
const Rule kPacketRules[] = {{"FRC_CALL", kCallReqs}};

bool listed(const char* const* keys, std::size_t n, std::string_view packet, std::string_view name) {
  if (packet == name) return true;
  for (std::size_t i = 0; i < n; ++i)
    if (name == keys[i]) return true;
  return false;
}

}  // namespace

std::optional<std::string> check_feature_gates(const char* const* keys, std::size_t n, std::string_view packet_name,
                                               std::uint8_t major, const std::vector<std::uint16_t>& options) {
  for (std::span<const Rule> set : {std::span<const Rule>(kAllRules), std::span<const Rule>(kPacketRules)}) {
    for (const Rule& r : set) {
      if (!listed(keys, n, packet_name, r.name)) continue;
      for (const Requirement& q : r.reqs) {
        const std::string gate = r.name;
        switch (q.kind) {
          case Req::Major:
            if (major < q.value) return gate + ": Requires major version " + std::to_string(q.value) + " or higher";
            break;
          case Req::Option:
            if (std::find(options.begin(), options.end(), q.value) == options.end())
              return gate + ": Missing software option '" +
                     fmt_software_option(static_cast<SoftwareOption>(q.value)) + "'";
            break;
          case Req::Requires:
            if (!listed(keys, n, packet_name, q.field))
              return gate + ": Field '" + q.field + "' is missing, required by 'unknown'";
            break;
          case Req::Excludes:
            if (listed(keys, n, packet_name, q.field))
              return gate + ": Field '" + q.field + "' is unsupported when used with 'unknown'";
            break;
        }
      }
    }
  }
  return std::nullopt;
}

// ---------------------------------------------------------------- configuration

std::chrono::nanoseconds DriverConfig::timeout() const noexcept {
  if (timeout_secs > 1'000'000'000ull) return std::chrono::hours(24 * 365 * 100);
  return std::chrono::seconds(timeout_secs) + std::chrono::nanoseconds(timeout_nanos);
}

std::string DriverConfig::address_text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, buf, sizeof buf);
  } else {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, buf, sizeof buf);
  }
  return buf;
}

namespace {

bool parse_ip_text(const std::string& t, sockaddr_storage& out) {
  sockaddr_storage s{};
  auto& v4 = reinterpret_cast<sockaddr_in&>(s);
  auto& v6 = reinterpret_cast<sockaddr_in6&>(s);
  if (inet_pton(AF_INET, t.c_str(), &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
  } else if (inet_pton(AF_INET6, t.c_str(), &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
  } else {
    return false;
  }
  out = s;
  return true;
}

bool address_arg(PyObject* o, sockaddr_storage& out) {
  py::Ref packed = py::Ref::steal(PyObject_GetAttrString(o, "packed"));
  if (packed) {
    char* data = nullptr;
    Py_ssize_t n = 0;
    if (!PyBytes_Check(packed.get()) || PyBytes_AsStringAndSize(packed.get(), &data, &n) < 0 || (n != 4 && n != 16)) {
      PyErr_Clear();
      PyErr_SetString(PyExc_ValueError, "invalid packed length");
      return false;
    }
    sockaddr_storage s{};
    if (n == 4) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(s);
      v4.sin_family = AF_INET;
      std::memcpy(&v4.sin_addr, data, 4);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(s);
      v6.sin6_family = AF_INET6;
      std::memcpy(&v6.sin6_addr, data, 16);
    }
    out = s;
    return true;
  }
  PyErr_Clear();
  py::Ref text = py::Ref::steal(PyObject_Str(o));
  if (!text) return false;
  const char* t = PyUnicode_AsUTF8(text.get());
  if (!t) return false;
  if (!parse_ip_text(t, out)) {
    PyErr_SetString(PyExc_ValueError, "invalid IP address syntax");
    return false;
  }
  return true;
}

// Seconds to (seconds, nanoseconds), rounded to the nearest nanosecond.
bool seconds_to_duration(double v, std::uint64_t& secs, std::uint32_t& nanos) {
  if (!std::isfinite(v) || v >= 18446744073709551616.0 || v < 0) {
    PyErr_SetString(PyExc_ValueError, "cannot convert float seconds to Duration: value is either too big or NaN");
    return false;
  }
  double whole = std::floor(v);
  double ns = std::nearbyint((v - whole) * 1e9);
  if (ns >= 1e9) {
    whole += 1;
    ns -= 1e9;
  }
  if (whole >= 18446744073709551616.0) {
    PyErr_SetString(PyExc_ValueError, "cannot convert float seconds to Duration: value is either too big or NaN");
    return false;
  }
  secs = static_cast<std::uint64_t>(whole);
  nanos = static_cast<std::uint32_t>(ns);
  return true;
}

bool options_arg(PyObject* o, const char* param, std::vector<std::uint16_t>& out) {
  std::vector<std::uint16_t> v;
  if (!py::extract_sequence(o, v, [](PyObject* x, std::uint16_t& d) {
        SoftwareOption so{};
        if (!py::Conv<SoftwareOption>::from_py(x, so)) return false;
        d = static_cast<std::uint16_t>(so);
        return true;
      })) {
    py::add_note(param);
    return false;
  }
  out = std::move(v);
  return true;
}

std::nullptr_t raise_structure(const char* text) noexcept {
  return raise_rmi_error(RmiError::of(RmiErrorKind::PacketStructure, text));
}

const char* const kConfigParams[] = {"address", "expected_major_version", "software_options", "buffer_cnt",
                                     "timeout_secs"};
constexpr py::Signature kConfigSig{"RmiDriverConfig.__new__()", kConfigParams, 5, 1};

std::optional<DriverConfig> make_config(PyObject** a) {
  DriverConfig c;
  if (!address_arg(a[0], c.address)) {
    py::add_note("address");
    return std::nullopt;
  }
  if (!py::arg_or(a[1], "expected_major_version", c.expected_major_version)) return std::nullopt;
  if (a[2] && a[2] != Py_None && !options_arg(a[2], "software_options", c.software_options)) return std::nullopt;
  if (!py::arg_or(a[3], "buffer_cnt", c.buffer_cnt)) return std::nullopt;
  double secs = 2.0;
  if (!py::arg_or(a[4], "timeout_secs", secs)) return std::nullopt;
  if (c.buffer_cnt == 0) {
    raise_structure("buffer_cnt must be at least 1");
    return std::nullopt;
  }
  if (!(secs > 0)) {
    if (!std::isnan(secs)) {
      raise_structure("timeout_secs must be positive");
      return std::nullopt;
    }
  }
  if (!seconds_to_duration(secs, c.timeout_secs, c.timeout_nanos)) return std::nullopt;
  return c;
}

using ConfigRegion = py::RegionOf<DriverConfigClass>;

template <class F>
PyObject* cfg_get(PyObject* self, F&& f) {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return py::with_shared<DriverConfigClass>(self, f);
  });
}
template <class F>
int cfg_set(PyObject* self, PyObject* value, F&& f) {
  if (!value) {
    py::raise_no_deleter();
    return -1;
  }
  return py::guarded<int>([&]() -> int {
    auto* r = py::region<DriverConfigClass>(self);
    // The new value is converted before the borrow, so a refusal changes nothing.
    return f(value, [&](auto&& apply) -> int {
      py::ExclusiveBorrow b(r->borrow());
      if (!b) return -1;
      apply(r->value);
      return 0;
    });
  });
}

PyObject* get_address(PyObject* self, void*) {
  return cfg_get(self, [](const DriverConfig& c) { return PyUnicode_FromString(c.address_text().c_str()); });
}
int set_address(PyObject* self, PyObject* value, void*) {
  return cfg_set(self, value, [](PyObject* v, auto commit) -> int {
    if (!PyUnicode_Check(v)) {
      py::raise_not_instance(v, "PyString");
      py::add_note("address");
      return -1;
    }
    const char* t = PyUnicode_AsUTF8(v);
    if (!t) return -1;
    sockaddr_storage s{};
    if (!parse_ip_text(t, s)) {
      raise_structure("Invalid IP address: invalid IP address syntax");
      return -1;
    }
    return commit([&](DriverConfig& c) { c.address = s; });
  });
}
PyObject* get_major(PyObject* self, void*) {
  return cfg_get(self, [](const DriverConfig& c) { return PyLong_FromLong(c.expected_major_version); });
}
int set_major(PyObject* self, PyObject* value, void*) {
  return cfg_set(self, value, [](PyObject* v, auto commit) -> int {
    std::uint8_t x = 0;
    if (!py::arg(v, "expected_major_version", x)) return -1;
    return commit([&](DriverConfig& c) { c.expected_major_version = x; });
  });
}
PyObject* get_options(PyObject* self, void*) {
  return cfg_get(self, [](const DriverConfig& c) -> PyObject* {
    py::Ref list = py::Ref::steal(PyList_New(0));
    if (!list) return nullptr;
    for (std::uint16_t o : c.software_options) {
      py::Ref m = py::Ref::steal(SoftwareOptionsEnum::member(static_cast<SoftwareOption>(o)));
      if (!m || PyList_Append(list.get(), m.get()) < 0) return nullptr;
    }
    return list.release();
  });
}
int set_options(PyObject* self, PyObject* value, void*) {
  return cfg_set(self, value, [](PyObject* v, auto commit) -> int {
    std::vector<std::uint16_t> x;
    if (!options_arg(v, "software_options", x)) return -1;
    return commit([&](DriverConfig& c) { c.software_options = std::move(x); });
  });
}
PyObject* get_buffer(PyObject* self, void*) {
  return cfg_get(self, [](const DriverConfig& c) { return PyLong_FromLong(c.buffer_cnt); });
}
int set_buffer(PyObject* self, PyObject* value, void*) {
  return cfg_set(self, value, [](PyObject* v, auto commit) -> int {
    std::uint8_t x = 0;
    if (!py::arg(v, "buffer_cnt", x)) return -1;
    // A driver made with 0 would never write a request.
    if (x == 0) {
      raise_structure("buffer_cnt must be at least 1");
      return -1;
    }
    return commit([&](DriverConfig& c) { c.buffer_cnt = x; });
  });
}
PyObject* get_timeout(PyObject* self, void*) {
  return cfg_get(self, [](const DriverConfig& c) {
    return PyFloat_FromDouble(static_cast<double>(c.timeout_secs) + static_cast<double>(c.timeout_nanos) / 1e9);
  });
}
int set_timeout(PyObject* self, PyObject* value, void*) {
  return cfg_set(self, value, [](PyObject* v, auto commit) -> int {
    double secs = 0;
    if (!py::arg(v, "timeout_secs", secs)) return -1;
    if (!(secs > 0) && !std::isnan(secs)) {
      raise_structure("Timeout must be positive");
      return -1;
    }
    std::uint64_t s = 0;
    std::uint32_t n = 0;
    if (!seconds_to_duration(secs, s, n)) return -1;
    return commit([&](DriverConfig& c) {
      c.timeout_secs = s;
      c.timeout_nanos = n;
    });
  });
}

template <auto F>
PyObject* getter_of(PyObject* self, void* c) noexcept {
  return F(self, c);
}
template <auto F>
int setter_of(PyObject* self, PyObject* v, void* c) noexcept {
  return F(self, v, c);
}

const PyGetSetDef kConfigGetset[] = {
    {"address", &getter_of<&get_address>, &setter_of<&set_address>, nullptr, nullptr},
    {"expected_major_version", &getter_of<&get_major>, &setter_of<&set_major>,
     "Minimum RMI major version the controller must report at connect.", nullptr},
    {"software_options", &getter_of<&get_options>, &setter_of<&set_options>,
     "Installed software options, used to validate feature-gated packet fields.", nullptr},
    {"buffer_cnt", &getter_of<&get_buffer>, &setter_of<&set_buffer>,
     "Maximum number of requests in flight before sends are held back.", nullptr},
    {"timeout_secs", &getter_of<&get_timeout>, &setter_of<&set_timeout>, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyType_Slot kConfigSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<DriverConfigClass, kConfigSig, &make_config>)},
};
py::TypeCell g_config_cell;

}  // namespace

const py::ClassSpec& DriverConfigClass::spec() {
  static const py::ClassSpec s{
      .name = "RmiDriverConfig",
      .doc = "RmiDriverConfig(address, expected_major_version=7, software_options=None, buffer_cnt=8, "
             "timeout_secs=2.0)\n--\n\nConnection settings for an [`RmiDriver`].",
      .data_size = static_cast<int>(sizeof(ConfigRegion)),
      .dealloc = &py::dealloc<DriverConfigClass>,
      .slots = kConfigSlots,
      .getset = kConfigGetset,
      .cell = &g_config_cell,
  };
  return s;
}

}  // namespace kestrune::rmi

// ---------------------------------------------------------------- runner thread

namespace kestrune::rmi {

namespace {

constexpr std::uint64_t kStreamToken = 0;
constexpr std::uint64_t kWakerToken = 1;
constexpr std::size_t kReadChunk = 8192;
constexpr std::size_t kMaxLine = 1 << 20;
constexpr auto kSpinFor = std::chrono::microseconds(50);

std::uint32_t instruction_sequence(const InstructionResponse& r) noexcept {
  return std::visit([](const auto& x) { return x.sequence_id; }, r);
}

struct InFlight {
  const char* name;
  StatePtr state;
  std::uint32_t sequence_id;
  bool instruction;
  bool disconnect;
};

struct Pending {
  RmiRequest req;
  std::size_t written = 0;
};

struct End {
  bool error = false;
  RmiError err;
};

class Runner {
 public:
  Runner(platform::Fd fd, platform::Poller poller, std::shared_ptr<platform::Waker> waker,
         std::shared_ptr<RequestChannel> chan, std::shared_ptr<std::atomic<bool>> errored,
         std::shared_ptr<RunnerSignal> signal, std::uint8_t buffer_cnt,
         std::chrono::nanoseconds disconnect_wait)
      : fd_(std::move(fd)),
        poller_(std::move(poller)),
        waker_(std::move(waker)),
        chan_(std::move(chan)),
        errored_(std::move(errored)),
        signal_(std::move(signal)),
        buffer_cnt_(buffer_cnt),
        disconnect_wait_(disconnect_wait) {
    in_flight_.reserve(buffer_cnt_ + 1u);
    rbuf_.resize(2 * kReadChunk);
  }

  void run(RunnerThread& view) {
    End end = loop(view);
    finish(view, std::move(end));
  }

 private:
  End loop(RunnerThread& view) {
    platform::Event events[128];
    for (;;) {
      auto timeout = queue_.empty() ? std::chrono::nanoseconds(8'000'000) : std::chrono::nanoseconds(96'000'000);
      if (stopping_) timeout = std::min<std::chrono::nanoseconds>(timeout, time_util::remaining(stop_deadline_));
      // Shortly after traffic the thread polls without sleeping: an answer
      // or a new request usually follows within microseconds, and a sleep
      // would cost a wake-up on both sides.
      const bool spin = time_util::MonoClock::now() < busy_until_;
      bool parked = false;
      if (spin) {
        timeout = std::chrono::nanoseconds(0);
      } else {
        signal_->parked.store(true, std::memory_order_seq_cst);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        parked = true;
        if (signal_->posted.load(std::memory_order_seq_cst) != seen_) timeout = std::chrono::nanoseconds(0);
      }
      auto n = poller_.poll(events, timeout);
      if (parked) signal_->parked.store(false, std::memory_order_relaxed);
      if (!n) return io_end(RmiError::os(n.error().value()));
      if (n.value() > 0) busy_until_ = time_util::MonoClock::now() + kSpinFor;
      if (signal_->posted.load(std::memory_order_acquire) != seen_) {
        drain();
        busy_until_ = time_util::MonoClock::now() + kSpinFor;
      }
      for (std::size_t i = 0; i < n.value(); ++i) {
        if (events[i].token == kWakerToken) {
          waker_->drain();
          drain();
        } else if (auto e = read()) {
          return std::move(*e);
        }
        if (done_) return {};
      }
      if (!stopping_ && view.stop_requested()) {
        stopping_ = true;
        stop_deadline_ = time_util::deadline_after(disconnect_wait_);
        drain();
      }
      if (auto e = write()) return std::move(*e);
      if (auto e = update_interest()) return std::move(*e);
      if (stopping_ && (!disconnect_queued_ || time_util::expired(stop_deadline_))) return {};
    }
  }

  static End io_end(RmiError e) { return End{true, std::move(e)}; }

  std::optional<End> update_interest() {
    if (want_write_ == has_write_interest_) return std::nullopt;
    const auto interest = want_write_ ? platform::Interest::Both : platform::Interest::Readable;
    if (auto ec = poller_.modify(fd_.get(), kStreamToken, interest)) return io_end(RmiError::os(ec.value()));
    has_write_interest_ = want_write_;
    return std::nullopt;
  }

  void drain() {
    seen_ = signal_->posted.load(std::memory_order_acquire);
    RmiRequest r;
    while (chan_->try_recv(r) == platform::RecvStatus::Ok) {
      if (r.disconnect) {
        disconnect_queued_ = true;
        // Never in the middle of a partly written line.
        auto at = queue_.begin();
        if (at != queue_.end() && at->written > 0) ++at;
        queue_.insert(at, Pending{std::move(r), 0});
      } else {
        queue_.push_back(Pending{std::move(r), 0});
      }
    }
  }

  // Writes queued lines while the in-flight limit allows, several per call.
  std::optional<End> write() {
    want_write_ = false;
    while (!queue_.empty() && !disconnect_written_) {
      iovec iov[64];
      std::size_t cnt = 0;
      std::size_t room = buffer_cnt_ > in_flight_.size() ? buffer_cnt_ - in_flight_.size() : 0;
      for (const Pending& p : queue_) {
        if (cnt == std::size(iov)) break;
        if (!p.req.disconnect && cnt >= room && !(cnt == 0 && p.written > 0)) break;
        iov[cnt].iov_base = const_cast<char*>(p.req.line.data()) + p.written;
        iov[cnt].iov_len = p.req.line.size() - p.written;
        ++cnt;
        if (p.req.disconnect) break;
      }
      if (cnt == 0) break;
      msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = cnt;
      const ssize_t k = ::sendmsg(fd_.get(), &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          want_write_ = true;
          return std::nullopt;
        }
        const int err = errno;
        KLOG(log::Level::Error, kTarget, "RMI TCP stream write error",
             log::display("error", platform::os_error_text(err)));
        return io_end(RmiError::os(err));
      }
      if (k == 0) {
        KLOG(log::Level::Error, kTarget, "RMI TCP stream write returned 0, peer closed connection");
        return io_end(RmiError::io_msg(IoKind::WriteZero, "failed to write whole buffer"));
      }
      std::size_t left = static_cast<std::size_t>(k);
      while (left > 0) {
        Pending& p = queue_.front();
        const std::size_t rem = p.req.line.size() - p.written;
        if (left < rem) {
          p.written += left;
          break;
        }
        left -= rem;
        RmiRequest& r = p.req;
        in_flight_.push_back(InFlight{r.name, std::move(r.state), r.sequence_id, r.instruction, r.disconnect});
        if (r.disconnect) {
          disconnect_written_ = true;
          KLOG(log::Level::Info, kTarget, "Disconnect sent, terminating runner");
        }
        queue_.pop_front();
      }
    }
    return std::nullopt;
  }

  std::optional<End> read() {
    for (;;) {
      if (rbuf_.size() - rlen_ < kReadChunk) {
        if (rbuf_.size() >= kMaxLine) {
          // One endless line: give it up rather than grow without bound.
          fail_oldest(RmiError::of(RmiErrorKind::Json, "response line too long"));
          rlen_ = 0;
        } else {
          rbuf_.resize(rbuf_.size() * 2);
        }
      }
      const ssize_t n = ::recv(fd_.get(), rbuf_.data() + rlen_, rbuf_.size() - rlen_, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        const int err = errno;
        KLOG(log::Level::Error, kTarget, "RMI TCP stream read error",
             log::display("error", platform::os_error_text(err)));
        return io_end(RmiError::os(err));
      }
      if (n == 0) {
        KLOG(log::Level::Error, kTarget, "RMI TCP stream read returned 0 bytes, connection lost");
        return io_end(RmiError::of(RmiErrorKind::Disconnected));
      }
      KLOG(log::Level::Trace, kTarget, "Read bytes from RMI stream", log::unum("len", static_cast<std::uint64_t>(n)));
      const std::size_t scan_from = rlen_ > 0 ? rlen_ - 1 : 0;
      rlen_ += static_cast<std::size_t>(n);
      std::size_t start = 0;
      const char* base = rbuf_.data();
      for (std::size_t i = scan_from; i + 1 < rlen_; ++i) {
        if (base[i] == '\r' && base[i + 1] == '\n') {
          handle_line(std::string_view(base + start, i - start));
          start = i + 2;
          ++i;
          if (done_) return std::nullopt;
        }
      }
      // Keep the unfinished tail for the next read.
      if (start > 0) {
        std::memmove(rbuf_.data(), rbuf_.data() + start, rlen_ - start);
        rlen_ -= start;
      }
    }
  }

  void fail_oldest(RmiError e) {
    if (in_flight_.empty()) return;
    complete(0, Completion(std::in_place_index<1>, std::move(e)));
  }

  void complete(std::size_t i, Completion c) {
    InFlight entry = std::move(in_flight_[i]);
    in_flight_.erase(in_flight_.begin() + static_cast<std::ptrdiff_t>(i));
    entry.state->complete(std::move(c));
    if (entry.disconnect) done_ = true;
  }

  void handle_line(std::string_view line) {
    if (line.empty()) return;
    if (auto f = check_utf8(line)) {
      RmiError e = string_parse_error(line, *f);
      if (in_flight_.empty()) {
        KLOG(log::Level::Warn, kTarget, "Failed to read RMI response", log::display("error", e.display()));
        return;
      }
      fail_oldest(std::move(e));
      return;
    }
    scratch_.clear();
    cut_response_lines(line, scratch_);
    if (scratch_.empty()) return;
    KLOG(log::Level::Debug, kTarget, "RMI Runner received response", log::str("response", line));
    if (in_flight_.empty()) {
      KLOG(log::Level::Warn, kTarget, "No response handle to match incoming response", log::str("response", line));
      return;
    }
    ResponsePacket resp;
    if (auto err = parse_response_line(line, doc_, resp)) {
      fail_oldest(RmiError::of(RmiErrorKind::Json, err->display()));
      return;
    }
    const char* name = response_packet_name(resp);
    const std::string_view nv = name ? name : "";
    if (nv == "FRC_Terminate" || nv == "FRC_SystemFault") {
      KLOG(log::Level::Error, kHandleTarget, "RMI received system fault/terminate", log::str("packet", nv));
      std::size_t at = 0;
      if (const auto* c = std::get_if<0>(&resp)) {
        if (const auto* f = std::get_if<FrcSystemFaultResponse>(c)) {
          for (std::size_t i = 0; i < in_flight_.size(); ++i)
            if (in_flight_[i].instruction && in_flight_[i].sequence_id == f->sequence_id && f->sequence_id != 0) at = i;
        }
      }
      complete(at, Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::SystemFault)));
      return;
    }
    // Instructions answer when they run, commands at once: pair by
    // "SequenceID" and by name rather than by age.
    std::size_t at = in_flight_.size();
    bool same_name = false;
    if (const auto* ins = std::get_if<2>(&resp)) {
      const std::uint32_t seq = instruction_sequence(*ins);
      for (std::size_t i = 0; i < in_flight_.size(); ++i) {
        if (in_flight_[i].instruction && in_flight_[i].sequence_id == seq) {
          at = i;
          same_name = nv == in_flight_[i].name;
          break;
        }
      }
    } else {
      for (std::size_t i = 0; i < in_flight_.size(); ++i) {
        if (!in_flight_[i].instruction && nv == in_flight_[i].name) {
          at = i;
          same_name = true;
          break;
        }
      }
    }
    if (at == in_flight_.size() || !same_name) {
      if (at == in_flight_.size()) at = 0;
      complete(at, Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::PacketTypeMismatch)));
      return;
    }
    if (const std::uint32_t id = response_error_id(resp); id != 0) {
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kHandleTarget, "RMI response error", log::str("packet", in_flight_[at].name),
             log::display("error", fmt_fanuc_error_code(id)));
      }
      complete(at, Completion(std::in_place_index<1>, RmiError::fanuc(id)));
      return;
    }
    complete(at, Completion(std::in_place_index<0>, std::move(resp)));
  }

  void finish(RunnerThread& view, End end) {
    view.mark_ended();
    if (end.error) {
      errored_->store(true, std::memory_order_release);
      if (log::enabled(log::Level::Error)) {
        KLOG(log::Level::Error, kTarget, "RMI runner terminated with error", log::display("error", end.err.display()));
      }
    } else {
      ::shutdown(fd_.get(), SHUT_RDWR);
      KLOG(log::Level::Info, kTarget, "RMI Runner thread terminating");
      end.err = RmiError::of(RmiErrorKind::Disconnected);
    }
    // Closed first: a send that loses the race then fails instead of waiting forever.
    chan_->close();
    drain();
    for (InFlight& f : in_flight_) f.state->complete(Completion(std::in_place_index<1>, end.err));
    for (Pending& p : queue_) p.req.state->complete(Completion(std::in_place_index<1>, end.err));
    in_flight_.clear();
    queue_.clear();
  }

  platform::Fd fd_;
  platform::Poller poller_;
  std::shared_ptr<platform::Waker> waker_;
  std::shared_ptr<RequestChannel> chan_;
  std::shared_ptr<std::atomic<bool>> errored_;
  std::shared_ptr<RunnerSignal> signal_;
  std::uint64_t seen_ = 0;
  time_util::Deadline busy_until_{};
  std::size_t buffer_cnt_;
  std::chrono::nanoseconds disconnect_wait_;
  std::deque<Pending> queue_;
  std::vector<InFlight> in_flight_;
  std::vector<char> rbuf_;
  std::size_t rlen_ = 0;
  json::Document doc_;
  std::vector<std::string_view> scratch_;
  bool want_write_ = false;
  bool has_write_interest_ = false;
  bool stopping_ = false;
  bool disconnect_queued_ = false;
  bool disconnect_written_ = false;
  bool done_ = false;
  time_util::Deadline stop_deadline_{};
};

// ---------------------------------------------------------------- connect

using ConnectResult = std::variant<FrcConnectResponse, RmiError>;

std::uint64_t timeout_ms(const DriverConfig& c) {
  const std::uint64_t cap = 4294967295ull;
  if (c.timeout_secs >= cap / 1000 + 1) return cap;
  std::uint64_t ms = c.timeout_secs * 1000 + c.timeout_nanos / 1'000'000 + (c.timeout_nanos % 1'000'000 ? 1 : 0);
  return ms >= cap ? cap : ms;
}

RmiError os_err(const std::error_code& ec) { return RmiError::os(ec.value()); }

ConnectResult do_connect(DriverCore& core, const std::optional<ThreadConfig>& tc) {
  const DriverConfig& cfg = core.config;
  const std::string host = cfg.address_text();
  auto hs = platform::tcp_connect(host, kRmiPort, cfg.timeout());
  if (!hs) return os_err(hs.error());
  platform::Fd sock = std::move(hs).value();
  const std::uint64_t ms = timeout_ms(cfg);
  if (ms == 0) return RmiError::io_msg(IoKind::InvalidInput, "cannot set a 0 duration timeout");
  const auto t = std::chrono::milliseconds(ms);
  if (auto ec = platform::set_send_timeout(sock.get(), t)) return os_err(ec);
  if (auto ec = platform::set_recv_timeout(sock.get(), t)) return os_err(ec);
  if (auto ec = platform::set_nodelay(sock.get(), true)) return os_err(ec);

  std::string line;
  encode_packet_line(line, SendPacket(std::in_place_index<0>, Communication(std::in_place_type<FrcConnect>)));
  for (std::size_t off = 0; off < line.size();) {
    const ssize_t k = ::send(sock.get(), line.data() + off, line.size() - off, MSG_NOSIGNAL);
    if (k < 0) {
      if (errno == EINTR) continue;
      return RmiError::os(errno);
    }
    if (k == 0) return RmiError::io_msg(IoKind::WriteZero, "failed to write whole buffer");
    off += static_cast<std::size_t>(k);
  }
  std::string buf(4096, '\0');
  ssize_t n;
  do {
    n = ::recv(sock.get(), buf.data(), buf.size(), 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return RmiError::os(errno);
  buf.resize(static_cast<std::size_t>(n));
  if (auto f = check_utf8(buf)) return string_parse_error(buf, *f);
  const Variadic v = split_single_line(buf);
  if (log::enabled(log::Level::Debug)) KLOG(log::Level::Debug, kTarget, "Connect response", log::display("response", v.debug()));
  if (v.kind != VariadicKind::Single)
    return RmiError::of(RmiErrorKind::PacketStructure, "Expected single response from FRC_Connect, got: " + v.debug());
  FrcConnectResponse resp;
  if (auto e = read_connect_response(v.lines[0], resp)) return RmiError::of(RmiErrorKind::Json, e->display());
  if (resp.error_id != 0) {
    if (log::enabled(log::Level::Error))
      KLOG(log::Level::Error, kTarget, "RMI connect rejected by robot", log::display("error", fmt_fanuc_error_code(resp.error_id)));
    return RmiError::fanuc(resp.error_id);
  }
  const auto major = static_cast<std::uint8_t>(resp.major_version & 0xFF);
  const auto minor = static_cast<std::uint8_t>(resp.minor_version & 0xFF);
  if (cfg.expected_major_version > major) {
    KLOG(log::Level::Error, kTarget, "RMI version mismatch", log::unum("robot_major", major),
         log::unum("robot_minor", minor), log::unum("expected_major", cfg.expected_major_version));
    return RmiError::of(RmiErrorKind::Initialize, "Robot major version " + std::to_string(major) +
                                                      " is lower than expected " +
                                                      std::to_string(cfg.expected_major_version));
  }

  // The session port must accept within the same time-out as the handshake.
  auto ss = platform::tcp_connect(host, resp.port_number, cfg.timeout());
  if (!ss) return os_err(ss.error());
  platform::Fd stream = std::move(ss).value();
  if (auto ec = platform::set_nonblocking(stream.get(), true)) return os_err(ec);
  if (platform::set_nodelay(stream.get(), true))
    return RmiError::io_msg(IoKind::Other, "Failed to set TCP_NODELAY");
  auto poller = platform::Poller::create();
  if (!poller) return os_err(poller.error());
  if (auto ec = poller.value().add(stream.get(), kStreamToken, platform::Interest::Readable)) return os_err(ec);
  auto waker = platform::Waker::create(poller.value(), kWakerToken);
  if (!waker) return os_err(waker.error());

  auto chan = std::make_shared<RequestChannel>();
  auto errored = std::make_shared<std::atomic<bool>>(false);
  auto signal = std::make_shared<RunnerSignal>();
  auto runner = std::make_unique<Runner>(std::move(stream), std::move(poller).value(), waker.value(), chan, errored,
                                         signal, cfg.buffer_cnt, cfg.timeout());
  RunnerThread owner;
  owner.set_waker(RunnerWaker::poller(waker.value()));
  try {
    owner.spawn("fanuc-rmi-runner", tc, [r = std::move(runner)](RunnerThread& view) mutable { r->run(view); });
  } catch (const std::system_error& e) {
    return RmiError::os(e.code().value());
  }
  core.sequence_counter.store(0, std::memory_order_seq_cst);
  core.connection.emplace(RmiConnection{std::move(owner), std::move(chan), std::move(errored), waker.value(), std::move(signal), major, minor});
  return resp;
}

// ---------------------------------------------------------------- the Python class

using DriverRegion = py::RegionOf<RmiDriverClass>;
DriverRegion* driver_of(PyObject* self) { return py::region<RmiDriverClass>(self); }

const char* const kConfigParam[] = {"config"};
constexpr py::Signature kDriverSig{"RmiDriver.__new__()", kConfigParam, 1, 1};

std::optional<RmiDriverValue> make_driver(PyObject** a) {
  DriverConfig c;
  if (!py::extract<DriverConfigClass>(a[0], "config", c)) return std::nullopt;
  RmiDriverValue v{std::make_unique<DriverCore>()};
  v.core->config = std::move(c);
  return v;
}

// Stops the runner with the interpreter released: the join may take a poll.
void drop_connection(std::optional<RmiConnection>& conn) {
  if (!conn) return;
  Py_BEGIN_ALLOW_THREADS
  conn->runner.stop();
  conn.reset();
  Py_END_ALLOW_THREADS
}

void driver_dealloc(PyObject* self) noexcept {
  auto* r = driver_of(self);
  if (r->value.core) drop_connection(r->value.core->connection);
  py::dealloc<RmiDriverClass>(self);
}

const RmiConnection* check_runner_alive(const DriverCore& core) {
  if (!core.connection) return nullptr;
  if (!core.connection->runner.alive()) {
    if (log::enabled(log::Level::Error)) {
      KLOG(log::Level::Error, kTarget, "RMI runner thread is dead, connection lost",
           log::str("addr", core.config.address_text()));
    }
    return nullptr;
  }
  return &*core.connection;
}

const char* const kThreadParams[] = {"thread_config"};
constexpr py::Signature kConnectSig{"connect()", kThreadParams, 1, 0};

PyObject* d_connect(PyObject* self, PyObject** a) {
  std::optional<ThreadConfig> tc;
  if (!extract_thread_config(a[0], tc)) return nullptr;
  auto* r = driver_of(self);
  py::ExclusiveBorrow b(r->borrow());
  if (!b) return nullptr;
  DriverCore& core = *r->value.core;
  const std::string addr = core.config.address_text();
  KLOG(log::Level::Info, kTarget, "Attempting to connect RmiDriver", log::str("addr", addr));
  if (core.connection) {
    KLOG(log::Level::Warn, kTarget, "RmiDriver::connect called but already connected", log::str("addr", addr));
    return raise_structure("Driver already started");
  }
  std::optional<ConnectResult> res;
  Py_BEGIN_ALLOW_THREADS
  try {
    res = do_connect(core, tc);
  } catch (...) {
    res.reset();
  }
  Py_END_ALLOW_THREADS
  if (!res) return PyErr_NoMemory();
  if (auto* e = std::get_if<RmiError>(&*res)) return raise_rmi_error(*e);
  KLOG(log::Level::Info, kTarget, "RmiDriver connected", log::str("addr", addr));
  return py::Conv<FrcConnectResponse>::to_py(std::get<0>(*res));
}

struct Sent {
  const char* name;
  StatePtr state;
  std::uint32_t sequence;
};

// The send path without Python: on failure either `err` is set or a
// non-finite field is named in `nonfinite`.
std::optional<Sent> send_to_runner(DriverCore& core, SendPacket pkt, RmiError& err, std::string& nonfinite) {
  const RmiConnection* conn = check_runner_alive(core);
  if (!conn) {
    err = RmiError::of(RmiErrorKind::Disconnected);
    return std::nullopt;
  }
  RmiRequest req;
  req.name = send_packet_name(pkt);
  if (auto* ins = std::get_if<2>(&pkt)) {
    std::uint32_t prev = 0;
    const std::uint32_t id = next_sequence_id(core.sequence_counter, prev);
    std::visit([id](auto& x) { x.sequence_id = id; }, *ins);
    req.sequence = prev;
    req.sequence_id = id;
    req.instruction = true;
  }
  req.line.reserve(256);
  const char* keys[64];
  std::size_t nkeys = 0;
  {
    JsonOut w(req.line, false);
    w.capture_top_keys(keys, std::size(keys), &nkeys);
    if (!req.name || !write_envelope(w, pkt)) {
      err = RmiError::of(RmiErrorKind::PacketStructure, "Packet did not serialize to a JSON object");
      return std::nullopt;
    }
    if (const char* k = w.nonfinite_key()) {
      nonfinite = w.nonfinite_parent() ? std::string(w.nonfinite_parent()) + "." + k : std::string(k);
      return std::nullopt;
    }
  }
  if (auto g = check_feature_gates(keys, nkeys, req.name, conn->major_version, core.config.software_options)) {
    err = RmiError::of(RmiErrorKind::FeatureGate, std::move(*g));
    return std::nullopt;
  }
  if (log::enabled(log::Level::Debug)) {
    if (auto text = pretty_text(pkt)) KLOG(log::Level::Debug, kTarget, "Sending packet to runner", log::display("packet", *text));
  }
  req.line += "\r\n";
  req.state = std::make_shared<RmiHandleState>();
  Sent sent{req.name, req.state, req.sequence};
  if (conn->sender->try_send(std::move(req)) != platform::SendStatus::Ok) {
    err = RmiError::io_msg(IoKind::Other, "sending on a closed channel");
    return std::nullopt;
  }
  conn->signal->posted.fetch_add(1, std::memory_order_seq_cst);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!conn->signal->parked.load(std::memory_order_seq_cst)) return sent;
  if (auto ec = conn->waker->wake()) {
    err = RmiError::os(ec.value());
    return std::nullopt;
  }
  return sent;
}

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
constexpr py::Signature kSendSig{"send()", kPacketParam, 1, 1};

PyObject* d_send(PyObject* self, PyObject** a) {
  auto* r = driver_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  py::Ref sp = py::Ref::steal(PyObject_CallMethod(a[0], "into_send_packet", nullptr));
  if (!sp) return nullptr;
  SendPacket pkt;
  if (!py::Conv<SendPacket>::from_py(sp.get(), pkt)) return nullptr;
  py::Ref cls = py::Ref::steal(
      PyObject_CallMethod(reinterpret_cast<PyObject*>(Py_TYPE(a[0])), "counterpart_typeinfo", nullptr));
  if (!cls) return nullptr;
  if (!PyType_Check(cls.get())) {
    py::raise_not_instance(cls.get(), "PyType");
    return nullptr;
  }
  return send_py(*r->value.core, std::move(pkt), cls.get());
}

PyObject* d_disconnect(PyObject* self) {
  auto* r = driver_of(self);
  py::ExclusiveBorrow b(r->borrow());
  if (!b) return nullptr;
  DriverCore& core = *r->value.core;
  std::optional<RmiConnection> conn = std::move(core.connection);
  core.connection.reset();
  if (!conn) return raise_rmi_error(RmiError::of(RmiErrorKind::Disconnected));
  const std::string addr = core.config.address_text();
  KLOG(log::Level::Info, kTarget, "RmiDriver disconnecting", log::str("addr", addr));
  RmiRequest req;
  encode_packet_line(req.line, SendPacket(std::in_place_index<0>, Communication(std::in_place_type<FrcDisconnect>)));
  req.name = "FRC_Disconnect";
  req.disconnect = true;
  req.state = std::make_shared<RmiHandleState>();
  StatePtr state = req.state;
  if (conn->sender->try_send(std::move(req)) != platform::SendStatus::Ok) {
    drop_connection(conn);
    return raise_rmi_error(RmiError::io_msg(IoKind::Other, "sending on a closed channel"));
  }
  drop_connection(conn);
  KLOG(log::Level::Info, kTarget, "RmiDriver disconnected", log::str("addr", addr));
  PyTypeObject* t = py::type_of<FrcDisconnectResponseClass>();
  if (!t) return nullptr;
  return make_handle(HandleEntry{"FRC_Disconnect", std::move(state), 0}, reinterpret_cast<PyObject*>(t));
}

PyObject* d_is_connected(PyObject* self) {
  auto* r = driver_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  return PyBool_FromLong(check_runner_alive(*r->value.core) != nullptr);
}

PyObject* d_has_errored(PyObject* self) {
  auto* r = driver_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  const auto& c = r->value.core->connection;
  return PyBool_FromLong(c && c->errored->load(std::memory_order_acquire));
}

PyObject* d_version(PyObject* self) {
  auto* r = driver_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  const auto& c = r->value.core->connection;
  if (!c) Py_RETURN_NONE;
  return Py_BuildValue("(ii)", c->major_version, c->minor_version);
}

SendPacket command_packet(Command c) { return SendPacket(std::in_place_index<1>, std::move(c)); }

PyObject* d_send_full_reset(PyObject* self) {
  auto* r = driver_of(self);
  py::SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  DriverCore& core = *r->value.core;
  const Command steps[] = {Command(std::in_place_type<FrcReset>), Command(std::in_place_type<FrcAbort>)};
  for (const Command& c : steps) {
    RmiError err;
    std::string nf;
    auto sent = send_to_runner(core, command_packet(c), err, nf);
    if (!sent) return raise_rmi_error(err);
    // The runner completes every request when it ends, so this returns.
    if (wait_state(*sent->state, std::nullopt) < 0) return nullptr;
  }
  PyTypeObject* t = py::type_of<FrcResetResponseClass>();
  if (!t) return nullptr;
  return send_py(core, command_packet(Command(std::in_place_type<FrcReset>)), reinterpret_cast<PyObject*>(t));
}

const PyMethodDef kDriverMethods[] = {
    py::method_fast("connect", &py::fast_method<kConnectSig, &d_connect>, "connect($self, thread_config=None)\n--\n\n"),
    py::method_noargs("disconnect", &py::noargs_method<&d_disconnect>, "disconnect($self)\n--\n\n"),
    py::method_noargs("is_connected", &py::noargs_method<&d_is_connected>, "is_connected($self)\n--\n\n"),
    py::method_noargs("has_connection_errored", &py::noargs_method<&d_has_errored>,
                      "has_connection_errored($self)\n--\n\n"),
    py::method_noargs("version", &py::noargs_method<&d_version>, "version($self)\n--\n\n"),
    py::method_fast("send", &py::fast_method<kSendSig, &d_send>, "send($self, packet)\n--\n\n"),
    py::method_noargs("send_full_reset", &py::noargs_method<&d_send_full_reset>, "send_full_reset($self)\n--\n\n"),
    {nullptr, nullptr, 0, nullptr},
};

const PyType_Slot kDriverSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<RmiDriverClass, kDriverSig, &make_driver>)},
};
py::TypeCell g_driver_cell;

}  // namespace

const py::ClassSpec& RmiDriverClass::spec() {
  static const py::ClassSpec s{
      .name = "RmiDriver",
      .doc = "RmiDriver(config)\n--\n\n",
      .data_size = static_cast<int>(sizeof(DriverRegion)),
      .dealloc = &driver_dealloc,
      .slots = kDriverSlots,
      .methods = kDriverMethods,
      .cell = &g_driver_cell,
  };
  return s;
}

}  // namespace kestrune::rmi
