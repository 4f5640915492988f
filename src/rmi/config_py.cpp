/*
 * Exposes DriverConfig to Python as a class with a checked constructor and five settable
 * properties. Construction runs through make_config, which fills a fresh DriverConfig from the
 * argument array. Reads go through cfg_get under a shared borrow; writes go through cfg_set, where
 * the setter converts and checks the value first and then commits it under an exclusive borrow.
 * The limits on buffer_cnt and timeout_secs are tested both in make_config and in the setters, so
 * a changed limit must be changed in both places.
 */
#include "rmi/config_py.hpp"
#include "py/address.hpp"

#include <cmath>
#include <span>
#include <string_view>

#include "py/args.hpp"
#include "py/bind.hpp"
#include "py/duration.hpp"
#include "rmi/errors_py.hpp"
#include "rmi/gates_py.hpp"

namespace kestrune::rmi {

namespace {

// The whole str must be the address: one with an embedded NUL is refused.
bool options_arg(PyObject* o, const char* param, std::vector<std::uint16_t>& out) {
  // Collected in a local and moved to out at the end, so a bad element halfway through leaves the
  // caller's vector as it was.
  std::vector<std::uint16_t> v;
  if (!py::extract_sequence(o, v, [](PyObject* x, std::uint16_t& d) {
        // Each element must convert to a SoftwareOption; what is kept is its number, which
        // get_options casts back to the enum.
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

// The types the stubs show: a list given, any sequence taken (options_arg).
constexpr py::Type kOptionSequence = py::sequence_type(py::class_type<SoftwareOptionsEnum>);
constexpr py::Type kOptionList = py::list_type(py::class_type<SoftwareOptionsEnum>, kOptionSequence);
constexpr py::Type kOptionsArg = py::optional_type(kOptionList);

// The order here fixes the indexes make_config uses: a[0] is address, a[4] is timeout_secs.
const char* const kConfigParams[] = {"address", "expected_major_version", "software_options", "buffer_cnt",
                                     "timeout_secs"};
// Texts for the signature, one for each parameter after the required address. They set no value:
// make_config starts from DriverConfig's own initial values and its local 2.0, so a changed
// default has to be changed there too.
const char* const kConfigDefaults[] = {"7", "None", "8", "2.0"};
constexpr const py::Type* kConfigSigTypes[] = {&py::kIpAddressArgType, &py::kIntType, &kOptionsArg, &py::kIntType,
                                               &py::kFloatType};
constexpr py::Signature kConfigSig{"RmiDriverConfig.__new__()", kConfigParams, 5, 1, kConfigDefaults, 0,
                                   kConfigSigTypes};

// Converts the arguments in order and gives nullopt, with a Python exception set, at the first one
// refused.
std::optional<DriverConfig> make_config(PyObject** a) {
  DriverConfig c;
  if (!py::ip_address_arg(a[0], c.address)) {
    py::add_note("address");
    return std::nullopt;
  }
  if (!py::arg_or(a[1], "expected_major_version", c.expected_major_version)) return std::nullopt;
  // An omitted argument (null) and an explicit None both keep the option list of a new
  // DriverConfig. set_options has no such case for None.
  if (a[2] && a[2] != Py_None && !options_arg(a[2], "software_options", c.software_options)) return std::nullopt;
  if (!py::arg_or(a[3], "buffer_cnt", c.buffer_cnt)) return std::nullopt;
  double secs = 2.0;
  if (!py::arg_or(a[4], "timeout_secs", secs)) return std::nullopt;
  // The range checks follow the conversions, so with buffer_cnt=0 and a timeout_secs that fails to
  // convert, the conversion error is the one raised.
  if (c.buffer_cnt == 0) {
    raise_structure("buffer_cnt must be at least 1");
    return std::nullopt;
  }
  // Written as a negation so that NaN enters the branch too: 0 and -1.5 are refused here, while
  // NaN is left for to_duration to judge. Infinity is greater than 0 and also goes on to
  // to_duration.
  if (!(secs > 0)) {
    if (!std::isnan(secs)) {
      raise_structure("timeout_secs must be positive");
      return std::nullopt;
    }
  }
  if (!py::to_duration(secs, c.timeout_secs)) return std::nullopt;
  return c;
}

using ConfigRegion = py::RegionOf<DriverConfigClass>;

// Runs f on the stored config while a shared borrow is held; f must return a new reference, or
// null with an exception set.
template <class F>
PyObject* cfg_get(PyObject* self, F&& f) {
  return py::guarded<PyObject*>([&]() -> PyObject* {
    return py::with_shared<DriverConfigClass>(self, f);
  });
}
// Hands f the raw value and a commit function. Conversion can run Python code, such as a
// sequence's own methods, and that code may touch this same config, so the exclusive borrow covers
// the assignment alone.
template <class F>
int cfg_set(PyObject* self, PyObject* value, F&& f) {
  // Python calls the setter with a null value for "del config.attr".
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
  // The temporary string lives until the end of the full expression, and PyUnicode_FromString
  // copies its bytes.
  return cfg_get(self, [](const DriverConfig& c) { return PyUnicode_FromString(c.address_text().c_str()); });
}
int set_address(PyObject* self, PyObject* value, void*) {
  return cfg_set(self, value, [](PyObject* v, auto commit) -> int {
    // Assignment takes a str or a subclass of it; the constructor leaves the type check to
    // ip_address_arg.
    if (!PyUnicode_Check(v)) {
      py::raise_not_instance(v, "PyString");
      py::add_note("address");
      return -1;
    }
    platform::SocketAddr s;
    // ip_text can fail in two ways: with a Python exception pending, which is kept and given a
    // note, or without one, which means bad address syntax and is raised here.
    if (!py::ip_text(v, s)) {
      if (PyErr_Occurred()) {
        // A text that can't be encoded (a lone surrogate) names the attribute.
        py::add_note("address");
        return -1;
      }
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
    // Builds a new list on each read. Appending to config.software_options therefore changes a
    // copy; a change takes effect when a whole list is assigned.
    py::Ref list = py::Ref::steal(PyList_New(0));
    if (!list) return nullptr;
    for (std::uint16_t o : c.software_options) {
      py::Ref m = py::Ref::steal(SoftwareOptionsEnum::member(static_cast<SoftwareOption>(o)));
      // PyList_Append takes its own reference, so m drops its one each time round, and a failure
      // releases the partly filled list.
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
    return PyFloat_FromDouble(c.timeout_secs.seconds());
  });
}
int set_timeout(PyObject* self, PyObject* value, void*) {
  return cfg_set(self, value, [](PyObject* v, auto commit) -> int {
    double secs = 0;
    if (!py::arg(v, "timeout_secs", secs)) return -1;
    // Same rule as in make_config, NaN included, but with a different message text.
    if (!(secs > 0) && !std::isnan(secs)) {
      raise_structure("Timeout must be positive");
      return -1;
    }
    runtime::Duration d;
    if (!py::to_duration(secs, d)) return -1;
    return commit([&](DriverConfig& c) { c.timeout_secs = d; });
  });
}

template <auto F>
PyObject* getter_of(PyObject* self, void* c) {
  return F(self, c);
}
template <auto F>
int setter_of(PyObject* self, PyObject* v, void* c) {
  return F(self, v, c);
}

// The null entry marks the end for CPython. kConfigTyping describes the same five properties for
// the stubs, so a property added to one table belongs in the other.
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

constexpr py::Member kConfigTyping[] = {
    py::property_member("address", py::kStrType, "The controller's IP address; set as text."),
    py::property_member("expected_major_version", py::kIntType),
    py::property_member("software_options", kOptionList),
    py::property_member("buffer_cnt", py::kIntType),
    py::property_member("timeout_secs", py::kFloatType, "Seconds the connect handshake's socket operations may take."),
};

const PyType_Slot kConfigSlots[] = {
    {Py_tp_new, reinterpret_cast<void*>(&py::tp_new<DriverConfigClass, kConfigSig, &make_config>)},
};
}  // namespace

const py::ClassSpec& DriverConfigClass::spec() {
  return py::class_spec<DriverConfigClass>(
      "RmiDriverConfig",
      {.doc = "Connection settings for an [`RmiDriver`].",
       .signature = &kConfigSig,
       .slots = kConfigSlots,
       .getset = kConfigGetset,
       .typing = kConfigTyping});
}


}  // namespace kestrune::rmi
