/*
 * Carries out port reads and writes called from Python: it converts the arguments, checks the
 * port's flags, starts the request and wraps its state in a handle together with the converter for
 * the result. A port arrives as a DataPort token with its own readable and writable flags, and its
 * variant selects the table row whose unit decides the element type. Values to write are converted
 * completely before the request is started. The typed read forms further down only describe these
 * methods to type checkers and take no part in a call.
 */
#include "hmi/ports_py.hpp"

#include <string>
#include <vector>

#include "hmi/driver.hpp"
#include "hmi/errors_py.hpp"
#include "hmi/handle.hpp"
#include "py/args.hpp"
#include "py/module.hpp"

namespace kestrune::hmi {

namespace {

// ---------------------------------------------------------------- errors

std::nullptr_t raise_out_of_range() {
  PyErr_SetString(PyExc_ValueError, "out of range integral type conversion attempted");
  return nullptr;
}

// A field that does not fit is the index refusal's ValueError; the rest
// through the usual conversion.
std::nullptr_t raise_port_error(const HmiError& e) {
  if (e.kind == HmiErrorKind::InvalidIntSize) return raise_out_of_range();
  return hmi_error_to_py(e);
}

// ---------------------------------------------------------------- value conversion

// "Expected type bool" and its kin, naming the expected type.
std::nullptr_t raise_expected(const char* format, PyTypeObject* t) {
  py::Ref name = py::Ref::steal(PyType_GetName(t));
  if (!name) return nullptr;
  PyErr_Format(PyExc_TypeError, format, name.get());
  return nullptr;
}

// isinstance(value, typing.Sequence) and not a str: 1, 0, or -1 raised.
int is_value_sequence(PyObject* value) {
  // typing.Sequence accepts lists, tuples and bytes but not sets or generators, which are then
  // taken as one value and fail its type test. A str is a sequence too and is left out, so a
  // command given as one string stays one item and is not split into characters.
  py::Ref modname = py::Ref::steal(PyUnicode_FromString("typing"));
  if (!modname) return -1;
  py::Ref typing = py::Ref::steal(PyImport_Import(modname.get()));
  if (!typing) return -1;
  py::Ref seq = py::Ref::steal(PyObject_GetAttrString(typing.get(), "Sequence"));
  if (!seq) return -1;
  const int is_seq = PyObject_IsInstance(value, seq.get());
  if (is_seq < 0) return -1;
  const int is_str = PyObject_IsInstance(value, reinterpret_cast<PyObject*>(&PyUnicode_Type));
  if (is_str < 0) return -1;
  return is_seq && !is_str ? 1 : 0;
}

// One element of each kind, after its type test.
bool element(PyObject* o, std::uint8_t& out) {
  out = o == Py_True ? 1 : 0;
  return true;
}
// bool is a subclass of int, so True passes the type test and becomes 1. The range is that of a
// signed word: 32767 fits, while 32768 and 65535 raise OverflowError.
bool element(PyObject* o, std::int16_t& out) {
  const long v = PyLong_AsLong(o);
  // -1 is both a legal value and the error return, so only a pending exception tells them apart.
  if (v == -1 && PyErr_Occurred()) return false;
  if (v < -32768 || v > 32767) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  out = static_cast<std::int16_t>(v);
  return true;
}
// The length is passed on, so a NUL character inside the text does not cut it short. The bytes
// belong to the Python object, which extract_values lets go after each item, hence the copy. Text
// without a UTF-8 form, such as a lone surrogate, fails here with the exception set.
bool element(PyObject* o, std::string& out) {
  Py_ssize_t n = 0;
  const char* t = PyUnicode_AsUTF8AndSize(o, &n);
  if (!t) return false;
  out.assign(t, static_cast<std::size_t>(n));
  return true;
}

template <class T>
PyTypeObject* expected_type() {
  if constexpr (std::is_same_v<T, std::uint8_t>) {
    return &PyBool_Type;
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    return &PyLong_Type;
  } else {
    return &PyUnicode_Type;
  }
}

// On failure out may hold the items converted so far; write_body returns without using them, so
// one bad item stops the whole write.
template <class T>
bool extract_values(PyObject* value, std::vector<T>& out) {
  PyTypeObject* t = expected_type<T>();
  const int s = is_value_sequence(value);
  if (s < 0) return false;
  if (!s) return raise_expected("Expected a sequence type", t), false;
  py::Ref it = py::Ref::steal(PyObject_GetIter(value));
  if (!it) return false;
  // PyIter_Next returns null at the end and on an error alike; the PyErr_Occurred test after the
  // loop separates the two.
  while (PyObject* x = PyIter_Next(it.get())) {
    py::Ref xr = py::Ref::steal(x);
    const int ok = PyObject_IsInstance(x, reinterpret_cast<PyObject*>(t));
    if (ok < 0) return false;
    if (!ok) return raise_expected("Expected sequence of type %U", t), false;
    T v{};
    if (!element(x, v)) return false;
    out.push_back(std::move(v));
  }
  return !PyErr_Occurred();
}

template <class T>
bool extract_value(PyObject* value, std::vector<T>& out) {
  PyTypeObject* t = expected_type<T>();
  const int ok = PyObject_IsInstance(value, reinterpret_cast<PyObject*>(t));
  if (ok < 0) return false;
  if (!ok) return raise_expected("Expected type %U", t), false;
  T v{};
  if (!element(value, v)) return false;
  out.push_back(std::move(v));
  return true;
}

// The value as a list of the port's element kind: a sequence item by
// item, anything else as one value.
template <class T>
bool convert_value(PyObject* value, std::vector<T>& out) {
  const int s = is_value_sequence(value);
  if (s < 0) return false;
  return s ? extract_values(value, out) : extract_value(value, out);
}

// ---------------------------------------------------------------- methods

const char* const kReadParams[] = {"port", "index", "count"};
const char* const kReadDefaults[] = {"1"};
constexpr py::Signature kReadSig{"read()", kReadParams, 3, 2, kReadDefaults};
// A port's values are of the type its constant names (DataPort[bool], ...).
constexpr py::Type kPortArg = py::text_type("DataPort[_T]");
constexpr py::Type kValueArg = py::text_type("_T | Sequence[_T]");
constexpr const py::Type* kWriteTypes[] = {&kPortArg, &py::kIntType, &kValueArg};
const char* const kWriteParams[] = {"port", "index", "value"};
constexpr py::Signature kWriteSig{"write()", kWriteParams, 3, 3, nullptr, 0, kWriteTypes};
constexpr py::Signature kWriteUnsafeSig{"write_unsafe()", kWriteParams, 3, 3, nullptr, 0, kWriteTypes};

// The checks run in a fixed order, first the arguments, then the port's flag, then count, so a
// port that cannot be read gives PermissionError even for a count of 0.
PyObject* d_read(PyObject* self, PyObject** a) {
  return HmiDriver::shared(self, [&](HmiCore& core) -> PyObject* {
    DataPort port;
    std::uint64_t index = 0;
    // The same default as in kReadDefaults; the two have to change together.
    std::uint64_t count = 1;
    if (!extract_data_port(a[0], port) || !py::arg(a[1], "index", index) || !py::arg_or(a[2], "count", count))
      return nullptr;
    if (!port.readable) {
      PyErr_SetString(PyExc_PermissionError, "Port is not readable");
      return nullptr;
    }
    const PortRow& row = port_row(port.variant);
    // fill marks Command as not readable, so the test above already stops it; this one keeps a
    // text port out of the converter choice below, which treats everything but bits as words.
    if (row.unit == PortUnit::Text) return hmi_error_to_py(HmiError::other("Port is not readable"));
    if (count == 0) {
      PyErr_SetString(PyExc_ValueError, "Count must be positive");
      return nullptr;
    }
    auto h = read_port(core, port.variant, index, count);
    if (!h) return raise_port_error(h.error());
    Converter c = nullptr;
    if (row.unit == PortUnit::Bit) {
      c = count == 1 ? &convert_bit : &convert_bits;
    } else {
      c = count == 1 ? &convert_word : &convert_words;
    }
    PortRead& pr = h.value();
    return hmi_handle_into_py(std::move(pr.state), c, pr.first, pr.second);
  });
}

// Shared by write and write_unsafe, which differ only in the test of the writable flag; argument
// conversion and the errors of the write itself are the same for both.
PyObject* write_body(PyObject* self, PyObject** a, bool check_writable) {
  return HmiDriver::shared(self, [&](HmiCore& core) -> PyObject* {
    DataPort port;
    std::uint64_t index = 0;
    if (!extract_data_port(a[0], port) || !py::arg(a[1], "index", index)) return nullptr;
    if (check_writable && !port.writable) {
      PyErr_SetString(PyExc_PermissionError, "Port is not writable");
      return nullptr;
    }
    // A starting value that each case replaces; were the unit none of the three, it would be
    // raised as the error.
    HmiResult<HmiRequestHandle<Unit>> h = HmiError::of(HmiErrorKind::NotFulfilled);
    switch (port_row(port.variant).unit) {
      case PortUnit::Bit: {
        // The list lives only to the end of its case, so the request in h must not refer to its
        // values afterwards. The same holds for the words and strings below.
        std::vector<std::uint8_t> v;
        if (!convert_value(a[2], v)) return nullptr;
        h = write_port_bits(core, port.variant, index, v);
        break;
      }
      case PortUnit::Word: {
        std::vector<std::int16_t> v;
        if (!convert_value(a[2], v)) return nullptr;
        h = write_port_words(core, port.variant, index, v);
        break;
      }
      case PortUnit::Text: {
        std::vector<std::string> v;
        if (!convert_value(a[2], v)) return nullptr;
        h = write_command(core, index, v);
        break;
      }
    }
    if (!h) return raise_port_error(h.error());
    HmiRequestHandle<Unit>& w = h.value();
    return hmi_handle_into_py(std::move(w.state), &unit_result_to_py, w.first, w.second);
  });
}

PyObject* d_write(PyObject* self, PyObject** a) { return write_body(self, a, true); }
PyObject* d_write_unsafe(PyObject* self, PyObject** a) { return write_body(self, a, false); }

// ---------------------------------------------------------------- types, for the stubs

// read gives one value for a count of 1, else a list, by bit or word port; a
// count the stubs cannot tell (not a literal) gives either.
constexpr const py::Type* kReadBitTypes[] = {&kBitPortType, &py::kIntType, &kOneCountType};
constexpr const py::Type* kReadBitsTypes[] = {&kBitPortType, &py::kIntType, &kListCountType};
constexpr const py::Type* kReadBitEitherTypes[] = {&kBitPortType, &py::kIntType, &py::kIntType};
constexpr const py::Type* kReadWordTypes[] = {&kWordPortType, &py::kIntType, &kOneCountType};
constexpr const py::Type* kReadWordsTypes[] = {&kWordPortType, &py::kIntType, &kListCountType};
constexpr const py::Type* kReadWordEitherTypes[] = {&kWordPortType, &py::kIntType, &py::kIntType};
// count may be left out only in the one-value forms, since leaving it out means 1. The list and
// either forms require it; otherwise a call without a count would match them too.
constexpr py::Signature kReadBitForm{"read()", kReadParams, 3, 2, kReadDefaults, 0, kReadBitTypes};
constexpr py::Signature kReadBitsForm{"read()", kReadParams, 3, 3, nullptr, 0, kReadBitsTypes};
constexpr py::Signature kReadBitEitherForm{"read()", kReadParams, 3, 3, nullptr, 0, kReadBitEitherTypes};
constexpr py::Signature kReadWordForm{"read()", kReadParams, 3, 2, kReadDefaults, 0, kReadWordTypes};
constexpr py::Signature kReadWordsForm{"read()", kReadParams, 3, 3, nullptr, 0, kReadWordsTypes};
constexpr py::Signature kReadWordEitherForm{"read()", kReadParams, 3, 3, nullptr, 0, kReadWordEitherTypes};
constexpr py::Type kBitHandle = py::text_type("HmiHandle[bool]");
constexpr py::Type kBitsHandle = py::text_type("HmiHandle[list[bool]]");
constexpr py::Type kBitEitherHandle = py::text_type("HmiHandle[bool | list[bool]]");
constexpr py::Type kWordHandle = py::text_type("HmiHandle[int]");
constexpr py::Type kWordsHandle = py::text_type("HmiHandle[list[int]]");
constexpr py::Type kWordEitherHandle = py::text_type("HmiHandle[int | list[int]]");
// Order matters among the read forms: a type checker takes the first overload that fits, and a
// literal count also fits plain int. The int form therefore comes last for each port type and
// catches what the literal forms do not. All six describe the one d_read.
constexpr py::Member kPortTyping[] = {
    py::method_member("write", kDoneHandleType, &kWriteSig,
                      "Writes one value, or a sequence of them from `index` on, to a port; PermissionError for an "
                      "input."),
    py::method_member("write_unsafe", kDoneHandleType, &kWriteUnsafeSig,
                      "Writes as write does, to any port, the inputs included."),
    py::method_member("read", kBitHandle, &kReadBitForm,
                      "Reads `count` values of a port from `index` on: one value for a count of 1, else a list."),
    py::method_member("read", kBitsHandle, &kReadBitsForm),
    py::method_member("read", kBitEitherHandle, &kReadBitEitherForm),
    py::method_member("read", kWordHandle, &kReadWordForm),
    py::method_member("read", kWordsHandle, &kReadWordsForm),
    py::method_member("read", kWordEitherHandle, &kReadWordEitherForm),
};

// ---------------------------------------------------------------- classes

// Subscriptable, as the stubs make it generic in its values' type.
const PyMethodDef kPortMethods[] = {
    py::class_getitem_def(),
    {nullptr, nullptr, 0, nullptr},
};

const py::ClassSpec& port_spec() {
  return py::class_spec<DataPortClass>(
      "DataPort", {.methods = kPortMethods,
                   .type_params = "_T",
                   .summary = "One I/O area of the controller, as the port constants of this module name them."});
}

}  // namespace

const py::ClassSpec& DataPortClass::spec() { return port_spec(); }

// The flags are stored in the token, and d_read and write_body test those and not the table, so
// the caller decides here which operations raise PermissionError. The attribute name comes from
// kDataPortVariantMembers, which also names the constant in the stubs.
int add_data_port_constant(PyObject* module, DataPortVariant v, bool readable, bool writable) {
  return py::add_name(module, data_port_variant_name(v), py::wrap<DataPortClass>(DataPort{readable, writable, v}));
}

bool extract_data_port(PyObject* o, DataPort& out) { return py::extract<DataPortClass>(o, "port", out); }

// Signature and function are template arguments, so a method is tied to its argument list at
// compile time.
PyMethodDef hmi_read_def() { return py::method<kReadSig, &d_read>(); }
std::span<const py::Member> hmi_port_typing() { return kPortTyping; }
PyMethodDef hmi_write_def() { return py::method<kWriteSig, &d_write>(); }
PyMethodDef hmi_write_unsafe_def() { return py::method<kWriteUnsafeSig, &d_write_unsafe>(); }

}  // namespace kestrune::hmi
