/*
 * Maps controller variables into HMI registers for Python and reads and writes them. A
 * registration call gathers its arguments in a Registration; make_or_reuse finds a stored block or
 * announces a new one with SETASG, stores it after the acknowledgement and returns an
 * AsgInterface. That object keeps the entry with the driver's id and generation, which read and
 * write check against the driver they get. A read picks a converter from kCasters by kind and
 * count to decode the reply. Registrations hold the driver exclusively, reads and writes share it;
 * tables near the end give type checkers the call forms.
 */
#include "hmi/asg_py.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hmi/driver.hpp"
#include "hmi/errors_py.hpp"
#include "hmi/handle.hpp"
#include "hmi/values_py.hpp"
#include "py/args.hpp"
#include "py/bind.hpp"
#include "py/duration.hpp"
#include "runtime/log.hpp"

namespace kestrune::hmi {

namespace {

// The wait for an acknowledgement, 16 ms, when timeout_secs is absent or None.
constexpr double kDefaultAckSecs = 0.016;
constexpr const char* kOutOfRange = "out of range integral type conversion attempted";
constexpr const char* kUnsupportedCount = "Unsupported array size for Asg array caster";

// Returns nullptr_t so that `return raise(...)` works in a function that gives a PyObject*, where
// null tells Python that an error is set.
std::nullptr_t raise(PyObject* type, const char* text) {
  PyErr_SetString(type, text);
  return nullptr;
}

// ---------------------------------------------------------------- registration kinds

constexpr AsgKind kRegister{AsgTag::Real, 2, 0.0f, true};
// The second value is the size of one item in registers, half the kind's record_size: 40 for the
// 80-byte string, 50 for a position, 100 for an alarm, 18 for a program status. The last one
// becomes the interface's writable flag.
constexpr AsgKind kStringRegister{AsgTag::String, 40, 1.0f, true};
constexpr AsgKind kPositionRegister{AsgTag::Position, 50, 0.0f, true};
// Like kPositionRegister but read-only: write_body turns a write to it down with PermissionError.
constexpr AsgKind kCurrentPosition{AsgTag::Position, 50, 0.0f, false};
constexpr AsgKind kBoolIo{AsgTag::Bool, 2, 1.0f, true};
// Short still takes two registers, because its record is a 4-byte integer of which the decoder
// keeps the low half.
constexpr AsgKind kIntIo{AsgTag::Short, 2, 1.0f, true};
constexpr AsgKind kAlarm{AsgTag::Alarm, 100, 1.0f, false};
constexpr AsgKind kProgram{AsgTag::Program, 18, 1.0f, false};
constexpr AsgKind kSysString{AsgTag::String, 40, 1.0f, true};
constexpr AsgKind kSysPosition{AsgTag::Position, 50, 0.0f, true};
constexpr AsgKind kSysBool{AsgTag::Bool, 2, 1.0f, true};
constexpr AsgKind kSysReal{AsgTag::Real, 2, 0.0f, true};
constexpr AsgKind kSysInteger{AsgTag::Integer, 2, 0.0f, true};

// One registration as the methods hand it to make-or-reuse, with the wait for its acknowledgement.
struct Registration : AsgRegistration {
  // Has to be filled by read_timeout before make_or_reuse sees it, as the registration methods do.
  runtime::Duration timeout;
};

// Indexed by the number of the BoolIoSignalEnum member, so the order of the codes must follow that
// enumeration.
constexpr const char* kBoolIoCodes[] = {"DI", "DO", "RI", "RO", "UI", "UO", "SI", "SO", "WI", "WO", "WSI", "WSO"};
constexpr const char* kIntIoCodes[] = {"GI", "GO", "AI", "AO"};
// Indexed by AlarmSource: Active has no letter and gives ALM[1], History gives ALM[E1].
constexpr const char* kAlarmLetters[] = {"", "E", "P", "M", "A", "S"};
// Indexed by ProgramStatusKind, from Default with no letters to MacroOrKarel with MK.
constexpr const char* kProgramLetters[] = {"", "M", "K", "MK"};

// ---------------------------------------------------------------- keyword readers

// The value under `key` (a new reference) or an empty Ref when absent; false on error.
bool lookup(PyObject* kwargs, const char* key, py::Ref& out) {
  out = py::Ref();
  // Python passes a null kwargs when the call has no keywords; each key then counts as absent.
  if (!kwargs) return true;
  PyObject* v = nullptr;
  // A found value comes as a new reference, which steal takes over; for an absent key v stays null
  // and out becomes an empty Ref.
  if (PyDict_GetItemStringRef(kwargs, key, &v) < 0) return false;
  out = py::Ref::steal(v);
  return true;
}

// Gives false in every case so a reader can return it directly. If building the text fails, the
// exception from that is already set and stays.
bool missing(const char* key) {
  py::Ref text = py::Ref::steal(PyUnicode_FromFormat("Missing required keyword argument '%s'", key));
  if (text) PyErr_SetObject(PyExc_KeyError, text.get());
  return false;
}

template <class T>
bool required(PyObject* kwargs, const char* key, T& out) {
  py::Ref v;
  if (!lookup(kwargs, key, v)) return false;
  // Just a missing key ends here; an explicit None goes on to py::arg like any other value.
  if (!v) return missing(key);
  return py::arg(v.get(), key, out);
}

// None counts as absent.
template <class T>
bool optional_kw(PyObject* kwargs, const char* key, std::optional<T>& out) {
  py::Ref v;
  if (!lookup(kwargs, key, v)) return false;
  out.reset();
  if (!v || v.get() == Py_None) return true;
  T t{};
  if (!py::arg(v.get(), key, t)) return false;
  out = t;
  return true;
}

bool read_range(PyObject* kwargs, std::optional<AsgRange>& out) {
  py::Ref v;
  if (!lookup(kwargs, "range", v)) return false;
  out.reset();
  if (!v || v.get() == Py_None) return true;
  PyObject* t = v.get();
  // Tuples and their subclasses pass; a list of two numbers is refused.
  if (!PyTuple_Check(t)) {
    py::raise_not_instance(t, "tuple");
    py::add_note("range");
    return false;
  }
  if (PyTuple_GET_SIZE(t) != 2) {
    PyErr_Format(PyExc_ValueError, "expected tuple of length 2, but got tuple of length %zd", PyTuple_GET_SIZE(t));
    py::add_note("range");
    return false;
  }
  AsgRange r;
  // The items are borrowed from the tuple, which v keeps alive here. Both are read into r before
  // out is set, so a half-read range is not passed on.
  if (!py::arg(PyTuple_GET_ITEM(t, 0), "range", r.first) || !py::arg(PyTuple_GET_ITEM(t, 1), "range", r.second))
    return false;
  // make_or_reuse stores a new block with a range as sliced, even if it spans the whole item, and
  // write_body refuses writes to such a block.
  out = r;
  return true;
}

bool read_timeout(PyObject* kwargs, runtime::Duration& out) {
  std::optional<double> secs;
  if (!optional_kw(kwargs, "timeout_secs", secs)) return false;
  return py::to_duration_checked(secs.value_or(kDefaultAckSecs), out);
}

// The name goes into a controller command: a blank, a control byte or a
// carriage return would change the command, "@" would read as a range.
bool valid_sysvar_name(const std::string& name) {
  if (name.empty()) return false;
  // unsigned char matters: UTF-8 bytes from 0x80 up pass, while as signed values they would be
  // negative and fail the c <= 0x20 test. "$X[1]" passes, "$X 1" does not.
  for (unsigned char c : name)
    if (c <= 0x20 || c == 0x7F || c == '@') return false;
  return true;
}

bool read_name(PyObject* kwargs, std::string& out) {
  if (!required(kwargs, "name", out)) return false;
  if (!valid_sysvar_name(out)) {
    PyErr_SetString(PyExc_ValueError, "Invalid system variable name");
    return false;
  }
  return true;
}

// Group 2 gives "G2:", so a position register becomes PR[G2:5]; without a group it is PR[5].
// to_string takes the uint8_t as an int and writes digits, not a character.
std::string group_prefix(const std::optional<std::uint8_t>& group) {
  // Appended in turn: "G" + std::string trips a GCC 12 -Wrestrict false positive.
  std::string prefix;
  if (group) {
    prefix += 'G';
    prefix += std::to_string(*group);
    prefix += ':';
  }
  return prefix;
}

// ---------------------------------------------------------------- the forms of register_asg

enum class Form { Register, StringRegister, Position, BoolIo, IntIo, Alarm, Program };

// The form of a first positional argument, or nullopt.
std::optional<Form> form_of(PyObject* o) {
  // The data classes, str and float are passed as the type itself and compared by identity, so a
  // subclass does not match. For I/O the argument is a signal, a member of the enumeration, so its
  // type is compared instead.
  if (o == reinterpret_cast<PyObject*>(py::type_of<PositionDataClass>())) return Form::Position;
  if (Py_TYPE(o) == py::type_of<BoolIoSignalEnum>()) return Form::BoolIo;
  if (Py_TYPE(o) == py::type_of<IntIoSignalEnum>()) return Form::IntIo;
  if (o == reinterpret_cast<PyObject*>(py::type_of<AlarmDataClass>())) return Form::Alarm;
  if (o == reinterpret_cast<PyObject*>(py::type_of<ProgramStatusClass>())) return Form::Program;
  // Here str stands for a string register and float for a numeric one; int and bool have no form
  // and are taken by the system variable methods alone.
  if (o == reinterpret_cast<PyObject*>(&PyUnicode_Type)) return Form::StringRegister;
  if (o == reinterpret_cast<PyObject*>(&PyFloat_Type)) return Form::Register;
  return std::nullopt;
}

// Reads the form's keywords in their order and names the variable.
bool read_form(Form form, PyObject* type_arg, bool current, PyObject* kwargs, Registration& r) {
  switch (form) {
    case Form::Register:
    case Form::StringRegister: {
      std::uint16_t index = 0;
      // The || chain reads keywords in order and stops at the first error, so the first missing
      // one is reported. Index 5 names R[5] or SR[5].
      if (!required(kwargs, "index", index) || !read_range(kwargs, r.range)) return false;
      r.kind = form == Form::Register ? &kRegister : &kStringRegister;
      r.name = (form == Form::Register ? "R[" : "SR[") + std::to_string(index) + "]";
      return true;
    }
    case Form::Position: {
      std::optional<std::uint8_t> group;
      // The flag picks between two variables with different keywords: the current position takes
      // `frame`, a position register takes `index`.
      if (current) {
        std::int8_t frame = 0;
        if (!required(kwargs, "frame", frame) || !optional_kw(kwargs, "group", group) ||
            !read_range(kwargs, r.range))
          return false;
        r.kind = &kCurrentPosition;
        // Group 1 and frame 0 give POS[G1:0]. The frame is signed and may put a minus sign into
        // the name.
        r.name = "POS[" + group_prefix(group) + std::to_string(frame) + "]";
      } else {
        std::uint16_t index = 0;
        if (!required(kwargs, "index", index) || !optional_kw(kwargs, "group", group) ||
            !read_range(kwargs, r.range))
          return false;
        r.kind = &kPositionRegister;
        r.name = "PR[" + group_prefix(group) + std::to_string(index) + "]";
      }
      return true;
    }
    case Form::BoolIo:
    case Form::IntIo: {
      std::uint16_t index = 0;
      bool simulation = false;
      if (!required(kwargs, "index", index) || !required(kwargs, "simulation", simulation)) return false;
      // form_of has matched type_arg's type, so value_of is called on a member of the right
      // enumeration; its number is the index into the code table.
      const char* code = form == Form::BoolIo
                             ? kBoolIoCodes[static_cast<std::size_t>(BoolIoSignalEnum::value_of(type_arg))]
                             : kIntIoCodes[static_cast<std::size_t>(IntIoSignalEnum::value_of(type_arg))];
      r.kind = form == Form::BoolIo ? &kBoolIo : &kIntIo;
      // A simulated signal gets an S before its index: DI[S3] against DI[3].
      r.name = std::string(code) + "[" + (simulation ? "S" : "") + std::to_string(index) + "]";
      // The I/O forms read no range, so their blocks are registered unsliced.
      r.range.reset();
      return true;
    }
    case Form::Alarm: {
      AlarmSource source{};
      std::uint16_t line = 0;
      if (!required(kwargs, "source", source) || !required(kwargs, "line", line) || !read_range(kwargs, r.range))
        return false;
      r.kind = &kAlarm;
      r.name = std::string("ALM[") + kAlarmLetters[static_cast<std::size_t>(source)] + std::to_string(line) + "]";
      return true;
    }
    case Form::Program: {
      std::uint16_t task = 0;
      ProgramStatusKind kind{};
      if (!required(kwargs, "task", task) || !required(kwargs, "kind", kind) || !read_range(kwargs, r.range))
        return false;
      r.kind = &kProgram;
      // Task 1 with MacroOrKarel gives PRG[MK1].
      r.name = std::string("PRG[") + kProgramLetters[static_cast<std::size_t>(kind)] + std::to_string(task) + "]";
      return true;
    }
  }
  return false;
}

const AsgKind* sysvar_kind_of(PyObject* o) {
  // Compared by identity, so bool and int stay apart although bool is a subclass of int in Python.
  if (o == reinterpret_cast<PyObject*>(&PyBool_Type)) return &kSysBool;
  if (o == reinterpret_cast<PyObject*>(&PyLong_Type)) return &kSysInteger;
  if (o == reinterpret_cast<PyObject*>(&PyFloat_Type)) return &kSysReal;
  if (o == reinterpret_cast<PyObject*>(&PyUnicode_Type)) return &kSysString;
  if (o == reinterpret_cast<PyObject*>(py::type_of<PositionDataClass>())) return &kSysPosition;
  return nullptr;
}

// ---------------------------------------------------------------- make-or-reuse

PyObject* interface_of(const HmiCore& core, const AsgSlot& slot, std::uint64_t count) {
  // The count comes from this call, while writable and sliced come from the stored slot. The id
  // and generation are taken now, so check_owner can later tell a foreign driver or an outdated
  // registration.
  return py::wrap<AsgInterfaceClass>(
      AsgInterfaceValue{slot.entry, count, slot.writable, slot.sliced, core.id, core.asg_generation});
}

// Announces the entry and waits for the acknowledgement; the next address
// moves on once the command is out, whatever the answer.
bool send_asg_command(HmiCore& core, const AsgEntry& entry, runtime::Duration timeout) {
  const std::string text[] = {setasg_text(entry)};
  KLOG(log::Level::Debug, kDriverTarget, "Sending ASG command", log::display("command", text[0]));
  auto h = write_command_py(core, kCommandIndex, text);
  if (!h) return false;
  // Comes before the wait because a late or missing answer does not show that the controller
  // ignored the command. Moving on keeps a later registration from being given registers that may
  // already be mapped.
  asg_announced(core, entry);
  // A false result leaves the entry unstored, so the next attempt places the variable anew.
  return wait_command_ack_py(*h, timeout);
}

PyObject* make_or_reuse(HmiCore& core, const Registration& reg) {
  const AsgPlacement placed = place_asg(core, reg);
  // Refusals are raised before any command is sent, so the controller is not touched.
  switch (placed.refusal) {
    case AsgRefusal::None: break;
    case AsgRefusal::UnsupportedCount: return raise(PyExc_ValueError, kUnsupportedCount);
    case AsgRefusal::OutOfRange: return raise(PyExc_ValueError, kOutOfRange);
    case AsgRefusal::OtherType: return raise(PyExc_ValueError, "ASG variable already registered with another type");
  }
  if (placed.reused) return interface_of(core, *placed.reused, reg.count);
  if (!send_asg_command(core, *placed.entry, reg.timeout)) return nullptr;
  // Stored after the acknowledgement, so a block the controller did not confirm is not handed out
  // again by a later reuse.
  return interface_of(core, store_asg(core, placed.entry, reg.kind->writable, reg.range.has_value()), reg.count);
}

// ---------------------------------------------------------------- the four methods

Py_ssize_t positional(PyObject* args) { return PyTuple_GET_SIZE(args); }

bool read_count(PyObject* o, std::uint64_t& out) { return py::Conv<std::uint64_t>::from_py(o, out); }

// True or False (or numpy's boolean) as the current-position switch.
bool current_flag(PyObject* args, bool& out) {
  if (positional(args) >= 2 && py::Conv<bool>::from_py(PyTuple_GET_ITEM(args, 1), out)) return true;
  // Drops the conversion's own exception so the fixed text below replaces it.
  PyErr_Clear();
  PyErr_SetString(PyExc_TypeError,
                  "Second positional argument must be a boolean indicating whether to use current position");
  return false;
}

PyObject* register_asg(PyObject* self, PyObject* args, PyObject* kwargs) {
  return HmiDriver::exclusive(self, [&](HmiCore& core) -> PyObject* {
    const Py_ssize_t n = positional(args);
    if (n == 0)
      return raise(PyExc_TypeError, "register_asg(PositionData) expects atleast one positional type argument");
    if (n > 2) return raise(PyExc_TypeError, "register_asg() expects at most two positional arguments");
    PyObject* type_arg = PyTuple_GET_ITEM(args, 0);
    // The second argument is the current-position switch, which exists for PositionData and is
    // required there: one argument passes this check but fails in current_flag.
    if (n == 2 && type_arg != reinterpret_cast<PyObject*>(py::type_of<PositionDataClass>()))
      return raise(PyExc_TypeError, "Two positional arguments are only supported for PositionData type");
    Registration reg;
    // Read before the form is known, so a bad timeout is reported ahead of an unsupported type.
    if (!read_timeout(kwargs, reg.timeout)) return nullptr;
    const std::optional<Form> form = form_of(type_arg);
    if (!form) return raise(PyExc_TypeError, "Unsupported ASG type for register_asg");
    bool current = false;
    if (*form == Form::Position && !current_flag(args, current)) return nullptr;
    if (!read_form(*form, type_arg, current, kwargs, reg)) return nullptr;
    return make_or_reuse(core, reg);
  });
}

PyObject* register_asg_array(PyObject* self, PyObject* args, PyObject* kwargs) {
  return HmiDriver::exclusive(self, [&](HmiCore& core) -> PyObject* {
    if (positional(args) != 2)
      return raise(PyExc_TypeError, "register_asg_array() expects exactly two positional arguments");
    Registration reg;
    // The second argument is the count here, where register_asg has the current-position switch.
    if (!read_count(PyTuple_GET_ITEM(args, 1), reg.count) || !read_timeout(kwargs, reg.timeout)) return nullptr;
    PyObject* type_arg = PyTuple_GET_ITEM(args, 0);
    const std::optional<Form> form = form_of(type_arg);
    if (!form) return raise(PyExc_TypeError, "Unsupported ASG type for register_asg");
    if (!read_form(*form, type_arg, false, kwargs, reg)) return nullptr;
    return make_or_reuse(core, reg);
  });
}

PyObject* register_sysvar(HmiCore& core, PyObject* type_arg, std::uint64_t count, PyObject* kwargs,
                          const char* unsupported) {
  Registration reg;
  reg.count = count;
  // The name is checked before the type, so a missing or invalid name is reported first.
  // `unsupported` holds the message that names the calling method.
  if (!read_name(kwargs, reg.name) || !read_range(kwargs, reg.range) || !read_timeout(kwargs, reg.timeout))
    return nullptr;
  reg.kind = sysvar_kind_of(type_arg);
  if (!reg.kind) return raise(PyExc_TypeError, unsupported);
  return make_or_reuse(core, reg);
}

PyObject* register_sysvar_asg(PyObject* self, PyObject* args, PyObject* kwargs) {
  return HmiDriver::exclusive(self, [&](HmiCore& core) -> PyObject* {
    if (positional(args) != 1)
      return raise(PyExc_TypeError, "register_sysvar_asg() expects exactly one positional type argument");
    // A single variable is registered as a count of 1, which reads back as one value and not as a
    // list.
    return register_sysvar(core, PyTuple_GET_ITEM(args, 0), 1, kwargs,
                           "Unsupported system variable type for register_sysvar_asg");
  });
}

PyObject* register_sysvar_asg_array(PyObject* self, PyObject* args, PyObject* kwargs) {
  return HmiDriver::exclusive(self, [&](HmiCore& core) -> PyObject* {
    if (positional(args) != 2)
      return raise(PyExc_TypeError, "register_sysvar_asg_array() expects exactly two positional arguments");
    std::uint64_t count = 0;
    if (!read_count(PyTuple_GET_ITEM(args, 1), count)) return nullptr;
    return register_sysvar(core, PyTuple_GET_ITEM(args, 0), count, kwargs,
                           "Unsupported system variable type for register_sysvar_asg_array");
  });
}

// ---------------------------------------------------------------- reads: the caster table

HmiError malformed() { return HmiError::of(HmiErrorKind::MalformedResponse); }

// Decodes a reply of n items: one value for n = 1, a list otherwise. x and y are the entry's
// offset and words_per_item, as read_body passes them on.
PyObject* cast(AsgTag tag, std::size_t n, const Message& m, std::uint16_t x, std::uint16_t y) {
  const auto p = m.data();
  if (n == 1) {
    HmiResult<AsgDecoded> d = malformed();
    if (x < 2) {
      KLOG(log::Level::Debug, kAsgTarget, "Unpacking payload as full sysvar", log::unum("len", p.size()));
      d = full_unpack(tag, p);
    } else {
      d = partial_unpack(tag, p, x, y);
    }
    if (!d) return hmi_error_to_py(d.error());
    return asg_value_to_py(d.value().value);
  }
  KLOG(log::Level::Trace, kAsgTarget, "Decoding ASG items", log::unum("item_count", n), log::unum("member_count", y));
  // Words to bytes, widened first. Three items of y = 2 have 4 bytes each and need 12; with the
  // length checked once, the subspans below stay inside the payload. Extra bytes are ignored.
  const std::size_t item = 2 * static_cast<std::size_t>(y);
  const std::size_t need = n * item;
  if (p.size() < need) {
    KLOG(log::Level::Error, kAsgTarget, "Malformed response for ASG items", log::unum("expected", need),
         log::unum("item_count", n), log::unum("got", p.size()));
    return hmi_error_to_py(malformed());
  }
  // Items are decoded in full before the list exists, so a malformed one raises without any Python
  // list built.
  std::vector<AsgValueData> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // With x below 2 the item must hold the whole record, 4 bytes for a Real; a shorter one is
    // malformed.
    const auto one = p.subspan(i * item, item);
    // The block size limit keeps 2y within 16 bits for two or more items.
    auto d = x < 2 ? full_unpack(tag, one) : partial_unpack(tag, one, x, static_cast<std::uint16_t>(item));
    if (!d) return hmi_error_to_py(d.error());
    values.push_back(std::move(d.value().value));
  }
  py::Ref list = py::Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const AsgValueData& v : values) {
    // PyList_Append takes its own reference, so o may drop this one at the end of each pass; the
    // Ref around the list frees it if a step fails.
    py::Ref o = py::Ref::steal(asg_value_to_py(v));
    if (!o || PyList_Append(list.get(), o.get()) < 0) return nullptr;
  }
  return list.release();
}

// Positions 0..575: N = 1..64 per kind; 576..899: N = 65..100 per kind.
constexpr std::size_t kCasterCount = 900;
// Nine kinds times 64 fill 0..575 and nine times 36 fill 576..899. Position 130 is kind 130 / 64 =
// 2, Byte, with count 130 % 64 + 1 = 3; position 684 is kind 108 / 36 = 3, Real, with count 65.
constexpr AsgTag tag_at(std::size_t i) {
  return static_cast<AsgTag>(i < 576 ? i / 64 : (i - 576) / 36);
}
constexpr std::size_t count_at(std::size_t i) { return i < 576 ? i % 64 + 1 : 65 + (i - 576) % 36; }

// A Converter is called with the message, x and y, so kind and count are built into the function:
// one instance for each position.
template <std::size_t I>
PyObject* caster(const Message& m, std::uint16_t x, std::uint16_t y) {
  return py::guarded<PyObject*>([&] { return cast(tag_at(I), count_at(I), m, x, y); });
}

template <std::size_t... I>
constexpr std::array<Converter, kCasterCount> caster_table(std::index_sequence<I...>) {
  return {&caster<I>...};
}
constexpr auto kCasters = caster_table(std::make_index_sequence<kCasterCount>{});

// The inverse of tag_at and count_at for n from 1 to 100. Bool with n = 10 gives 4 * 64 + 9 = 265.
// n = 0 would wrap in n - 1, so read_body checks the count before.
constexpr std::size_t caster_position(AsgTag tag, std::size_t n) {
  const auto k = static_cast<std::size_t>(tag);
  return n <= 64 ? k * 64 + (n - 1) : 576 + k * 36 + (n - 65);
}
// The last position, 576 + 8 * 36 + 35 = 899, and the first count of the upper part are checked at
// compile time, so the formulas cannot drift apart at these edges.
static_assert(tag_at(caster_position(AsgTag::Program, 100)) == AsgTag::Program);
static_assert(count_at(caster_position(AsgTag::Real, 65)) == 65);

// ---------------------------------------------------------------- AsgInterface

const AsgInterfaceValue& interface_value(PyObject* self) { return py::region<AsgInterfaceClass>(self)->value; }

// The interface must come from this driver and its present connection.
bool check_owner(const AsgInterfaceValue& v, const HmiCore& core) {
  // hmi_error_to_py sets the exception; the comma then makes the result false. The id goes first
  // because each driver core has a generation of its own.
  if (v.driver_id != core.id) return hmi_error_to_py(HmiError::other("ASG variable belongs to another driver")), false;
  // A changed generation means the registers of v may no longer be mapped as its entry says; the
  // variable has to be registered again.
  if (v.generation != core.asg_generation)
    return hmi_error_to_py(HmiError::other("ASG variable is no longer registered")), false;
  return true;
}

const char* const kDriverParam[] = {"driver"};
constexpr const py::Type* kReadTypes[] = {&py::class_type<HmiDriverClass>};
constexpr py::Signature kReadSig{"read()", kDriverParam, 1, 1, nullptr, 0, kReadTypes};
const char* const kWriteParams[] = {"driver", "value"};
// What read gives (one value or a list of them) and what write takes (one value; Never when read-only).
constexpr py::Type kWriteValue = py::text_type("_V_contra");
constexpr const py::Type* kWriteTypes[] = {&py::class_type<HmiDriverClass>, &kWriteValue};
constexpr py::Signature kWriteSig{"write()", kWriteParams, 2, 2, nullptr, 0, kWriteTypes};

// Runs `f(value, core)` with the driver held shared, once the interface is
// known to belong to it.
template <class F>
PyObject* with_driver(PyObject* self, PyObject* driver, F&& f) {
  const AsgInterfaceValue& v = interface_value(self);
  // Makes sure the argument is a driver before HmiDriver::shared works on it as one; the text
  // names the argument in the error.
  if (!hmi_driver_core(driver, "driver")) return nullptr;
  return HmiDriver::shared(driver, [&](HmiCore& core) -> PyObject* {
    if (!check_owner(v, core)) return nullptr;
    return f(v, core);
  });
}

PyObject* read_body(const AsgInterfaceValue& v, HmiCore& core) {
  // Keeps the caster_position index inside kCasters; the limit may not go above the 100 items the
  // table covers.
  if (v.count < 1 || v.count > kMaxAsgItems) return raise(PyExc_ValueError, kUnsupportedCount);
  const AsgEntry& e = *v.entry;
  auto h = request_register_read_py(core, e.address, e.size);
  if (!h) return nullptr;
  const Converter c = kCasters[caster_position(e.tag, static_cast<std::size_t>(v.count))];
  // The handle takes the request's state along with c, which decodes the reply using the entry's
  // offset and words per item.
  return hmi_handle_into_py(std::move(h->state), c, e.offset, e.words_per_item);
}

PyObject* write_body(const AsgInterfaceValue& v, HmiCore& core, PyObject* value) {
  if (!v.writable) return raise(PyExc_PermissionError, "This ASG variable is read-only");
  // A slice's block may be smaller than the record: the write would reach
  // registers of other variables.
  if (v.sliced) return hmi_error_to_py(HmiError::other("cannot write a sliced ASG variable"));
  const AsgEntry& e = *v.entry;
  AsgValueData data;
  if (!asg_payload_from_py(e.tag, value, data)) {
    py::add_note("value");
    return nullptr;
  }
  // encode_record gives an even number of bytes for each kind, so no byte is lost. A Real of 1.0
  // is 00 00 80 3F and becomes the words 0x0000 and 0x3F80. One record is written at the block's
  // start, also for an array.
  const std::vector<std::int16_t> words = bytes_to_words(encode_record(data));
  auto h = write_register(core, e.address, words);
  if (!h) {
    // Reported as the same ValueError that registration uses for numbers out of range; other
    // errors go the common way.
    if (h.error().kind == HmiErrorKind::InvalidIntSize) return raise(PyExc_ValueError, kOutOfRange);
    return hmi_error_to_py(h.error());
  }
  HmiRequestHandle<Unit>& w = h.value();
  return hmi_handle_into_py(std::move(w.state), &unit_result_to_py, e.offset, e.words_per_item);
}

PyObject* i_read(PyObject* self, PyObject** a) { return with_driver(self, a[0], read_body); }
PyObject* i_write(PyObject* self, PyObject** a) {
  return with_driver(self, a[0], [&](const AsgInterfaceValue& v, HmiCore& core) { return write_body(v, core, a[1]); });
}

// CPython finds the end of a method table by its null entry. class_getitem_def lets
// AsgInterface[...] be written at run time.
const PyMethodDef kInterfaceMethods[] = {
    py::method<kReadSig, &i_read>(),
    py::method<kWriteSig, &i_write>(),
    py::class_getitem_def(),
    {nullptr, nullptr, 0, nullptr},
};

constexpr py::Type kReadHandle = py::text_type("HmiHandle[_T_co]");
constexpr py::Member kInterfaceTyping[] = {
    py::method_member("read", kReadHandle, &kReadSig,
                      "Reads the variable through `driver`, the driver that registered it: one value, or a list for "
                      "an array."),
    py::method_member("write", kDoneHandleType, &kWriteSig,
                      "Writes one value to the variable through `driver`; PermissionError for a read-only one."),
};

// ---------------------------------------------------------------- the registrations' forms, for the stubs

// The type argument and the switch or count come by position, the rest by keyword.
constexpr py::Type kFloatArg = py::text_type("type[float]");
constexpr py::Type kStrArg = py::text_type("type[str]");
constexpr py::Type kBoolArg = py::text_type("type[bool]");
constexpr py::Type kIntArg = py::text_type("type[int]");
constexpr py::Type kPositionArg = py::text_type("type[PositionData]");
constexpr py::Type kAlarmArg = py::text_type("type[AlarmData]");
constexpr py::Type kProgramArg = py::text_type("type[ProgramStatus]");
// The two literals tell the PositionData forms apart: False gives a writable interface, True one
// whose write takes Never.
constexpr py::Type kNotCurrent = py::text_type("Literal[False]");
constexpr py::Type kCurrent = py::text_type("Literal[True]");
constexpr py::Type kRangeArg = py::text_type("tuple[int, int] | None");
constexpr py::Type kOptionalInt = py::optional_type(py::kIntType);
constexpr py::Type kOptionalSecs = py::optional_type(py::kDurationSecsType);
constexpr const py::Type& kBoolIoArg = py::class_type<BoolIoSignalEnum>;
constexpr const py::Type& kIntIoArg = py::class_type<IntIoSignalEnum>;
constexpr const py::Type& kSourceArg = py::class_type<AlarmSourceEnum>;
constexpr const py::Type& kKindArg = py::class_type<ProgramStatusKindEnum>;
// Defaults belong to the last parameters. Forms where timeout_secs alone is optional pass
// kTwoDefaults + 1, which leaves one entry.
const char* const kTwoDefaults[] = {"None", "None"};
const char* const kThreeDefaults[] = {"None", "None", "None"};

// One registration form: the name arrays, then the forms of register_asg (X) and register_asg_array (Xs).
const char* const kIndexParams[] = {"value_type", "index", "range", "timeout_secs"};
const char* const kIndexArrayParams[] = {"value_type", "count", "index", "range", "timeout_secs"};
const char* const kRegisterParams[] = {"value_type", "current", "index", "group", "range", "timeout_secs"};
const char* const kRegisterArrayParams[] = {"value_type", "count", "index", "group", "range", "timeout_secs"};
// Same as kRegisterParams but for `frame` in place of `index`, as read_form reads them.
const char* const kCurrentParams[] = {"value_type", "current", "frame", "group", "range", "timeout_secs"};
const char* const kIoParams[] = {"value_type", "index", "simulation", "timeout_secs"};
const char* const kIoArrayParams[] = {"value_type", "count", "index", "simulation", "timeout_secs"};
const char* const kAlarmParams[] = {"value_type", "source", "line", "range", "timeout_secs"};
const char* const kAlarmArrayParams[] = {"value_type", "count", "source", "line", "range", "timeout_secs"};
const char* const kProgramParams[] = {"value_type", "task", "kind", "range", "timeout_secs"};
const char* const kProgramArrayParams[] = {"value_type", "count", "task", "kind", "range", "timeout_secs"};
const char* const kSysvarParams[] = {"value_type", "name", "range", "timeout_secs"};
const char* const kSysvarArrayParams[] = {"value_type", "count", "name", "range", "timeout_secs"};

// Params gives the number of parameters, so the types in the variable arguments must match it in
// number and order. What is not positional counts as keyword-only.
#define KESTRUNE_ASG_FORM(Form, Params, Required, Defaults, Positional, ...)                                 \
  constexpr const py::Type* Form##Types[] = {__VA_ARGS__};                                                 \
  constexpr py::Signature Form{"register_asg()", Params, static_cast<int>(std::size(Params)), Required, Defaults, \
                               Positional, Form##Types, static_cast<int>(std::size(Params)) - (Positional)};

// An array registration in three forms by its count, as a read tells its
// result by it: Form##One, Form##List and Form##Either.
#define KESTRUNE_ASG_ARRAY_FORMS(Form, Params, Required, Defaults, First, ...)                     \
  KESTRUNE_ASG_FORM(Form##One, Params, Required, Defaults, 2, First, &kOneCountType, __VA_ARGS__)  \
  KESTRUNE_ASG_FORM(Form##List, Params, Required, Defaults, 2, First, &kListCountType, __VA_ARGS__) \
  KESTRUNE_ASG_FORM(Form##Either, Params, Required, Defaults, 2, First, &py::kIntType, __VA_ARGS__)

// Four names, of which value_type and index are required and range and timeout_secs take the two
// defaults; one is positional, so 4 - 1 = 3 are keyword-only. The Required and Positional numbers
// of the forms below read alike.
KESTRUNE_ASG_FORM(kFloatForm, kIndexParams, 2, kTwoDefaults, 1, &kFloatArg, &py::kIntType, &kRangeArg,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kFloatsForm, kIndexArrayParams, 3, kTwoDefaults, &kFloatArg, &py::kIntType, &kRangeArg,
                         &kOptionalSecs)
KESTRUNE_ASG_FORM(kStrForm, kIndexParams, 2, kTwoDefaults, 1, &kStrArg, &py::kIntType, &kRangeArg, &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kStrsForm, kIndexArrayParams, 3, kTwoDefaults, &kStrArg, &py::kIntType, &kRangeArg,
                         &kOptionalSecs)
KESTRUNE_ASG_FORM(kRegisterForm, kRegisterParams, 3, kThreeDefaults, 2, &kPositionArg, &kNotCurrent, &py::kIntType,
                  &kOptionalInt, &kRangeArg, &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kRegistersForm, kRegisterArrayParams, 3, kThreeDefaults, &kPositionArg, &py::kIntType,
                         &kOptionalInt, &kRangeArg, &kOptionalSecs)
KESTRUNE_ASG_FORM(kCurrentForm, kCurrentParams, 3, kThreeDefaults, 2, &kPositionArg, &kCurrent, &py::kIntType,
                  &kOptionalInt, &kRangeArg, &kOptionalSecs)
KESTRUNE_ASG_FORM(kBoolIoForm, kIoParams, 3, kTwoDefaults + 1, 1, &kBoolIoArg, &py::kIntType, &py::kBoolType,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kBoolIosForm, kIoArrayParams, 4, kTwoDefaults + 1, &kBoolIoArg, &py::kIntType,
                         &py::kBoolType, &kOptionalSecs)
KESTRUNE_ASG_FORM(kIntIoForm, kIoParams, 3, kTwoDefaults + 1, 1, &kIntIoArg, &py::kIntType, &py::kBoolType,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kIntIosForm, kIoArrayParams, 4, kTwoDefaults + 1, &kIntIoArg, &py::kIntType, &py::kBoolType,
                         &kOptionalSecs)
KESTRUNE_ASG_FORM(kAlarmForm, kAlarmParams, 3, kTwoDefaults, 1, &kAlarmArg, &kSourceArg, &py::kIntType, &kRangeArg,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kAlarmsForm, kAlarmArrayParams, 4, kTwoDefaults, &kAlarmArg, &kSourceArg, &py::kIntType,
                         &kRangeArg, &kOptionalSecs)
KESTRUNE_ASG_FORM(kProgramForm, kProgramParams, 3, kTwoDefaults, 1, &kProgramArg, &py::kIntType, &kKindArg,
                  &kRangeArg, &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kProgramsForm, kProgramArrayParams, 4, kTwoDefaults, &kProgramArg, &py::kIntType, &kKindArg,
                         &kRangeArg, &kOptionalSecs)
// System variables: bool before int before float, as a checker takes the first form that fits.
KESTRUNE_ASG_FORM(kSysBoolForm, kSysvarParams, 2, kTwoDefaults, 1, &kBoolArg, &py::kStrType, &kRangeArg,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kSysBoolsForm, kSysvarArrayParams, 3, kTwoDefaults, &kBoolArg, &py::kStrType, &kRangeArg,
                         &kOptionalSecs)
KESTRUNE_ASG_FORM(kSysIntForm, kSysvarParams, 2, kTwoDefaults, 1, &kIntArg, &py::kStrType, &kRangeArg,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kSysIntsForm, kSysvarArrayParams, 3, kTwoDefaults, &kIntArg, &py::kStrType, &kRangeArg,
                         &kOptionalSecs)
KESTRUNE_ASG_FORM(kSysFloatForm, kSysvarParams, 2, kTwoDefaults, 1, &kFloatArg, &py::kStrType, &kRangeArg,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kSysFloatsForm, kSysvarArrayParams, 3, kTwoDefaults, &kFloatArg, &py::kStrType, &kRangeArg,
                         &kOptionalSecs)
KESTRUNE_ASG_FORM(kSysStrForm, kSysvarParams, 2, kTwoDefaults, 1, &kStrArg, &py::kStrType, &kRangeArg,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kSysStrsForm, kSysvarArrayParams, 3, kTwoDefaults, &kStrArg, &py::kStrType, &kRangeArg,
                         &kOptionalSecs)
KESTRUNE_ASG_FORM(kSysPositionForm, kSysvarParams, 2, kTwoDefaults, 1, &kPositionArg, &py::kStrType, &kRangeArg,
                  &kOptionalSecs)
KESTRUNE_ASG_ARRAY_FORMS(kSysPositionsForm, kSysvarArrayParams, 3, kTwoDefaults, &kPositionArg, &py::kStrType,
                         &kRangeArg, &kOptionalSecs)
#undef KESTRUNE_ASG_ARRAY_FORMS
#undef KESTRUNE_ASG_FORM

// What each form hands back: AsgInterface[what read gives, what write takes];
// for an array by its count, as the forms above: one value (k<X>Var), a list
// (k<X>sVar) or either (k<X>EitherVar).
#define KESTRUNE_ASG_RESULTS(Name, Read, Write)                                                   \
  constexpr py::Type Name##Var = py::text_type("AsgInterface[" Read ", " Write "]");              \
  constexpr py::Type Name##sVar = py::text_type("AsgInterface[list[" Read "], " Write "]");       \
  constexpr py::Type Name##EitherVar = py::text_type("AsgInterface[" Read " | list[" Read "], " Write "]");
KESTRUNE_ASG_RESULTS(kFloat, "float", "float")
KESTRUNE_ASG_RESULTS(kStr, "str", "str")
KESTRUNE_ASG_RESULTS(kBool, "bool", "bool")
KESTRUNE_ASG_RESULTS(kInt, "int", "int")
KESTRUNE_ASG_RESULTS(kPosition, "PositionData", "PositionData")
KESTRUNE_ASG_RESULTS(kAlarm, "AlarmData", "Never")
KESTRUNE_ASG_RESULTS(kProgram, "ProgramStatus", "Never")
#undef KESTRUNE_ASG_RESULTS
constexpr py::Type kCurrentVar = py::text_type("AsgInterface[PositionData, Never]");

// The three forms of an array registration; the doc, if given, goes to the first.
#define KESTRUNE_ASG_ARRAY_MEMBERS(Method, Result, Form, ...)                              \
  py::method_member(Method, Result##Var, &Form##One __VA_OPT__(, ) __VA_ARGS__),          \
      py::method_member(Method, Result##sVar, &Form##List),                              \
      py::method_member(Method, Result##EitherVar, &Form##Either)

// Several entries with one name are the alternatives of that method; the doc stands on the first
// of them. For system variables their order counts: type[bool] also fits type[int], so the bool
// form comes first.
constexpr py::Member kRegisterTyping[] = {
    py::method_member("register_asg", kFloatVar, &kFloatForm,
                      "Maps a controller variable into HMI registers, or reuses its mapping: a register (float, str), "
                      "a position register or the current position, an I/O signal, an alarm or a program's status."),
    py::method_member("register_asg", kStrVar, &kStrForm),
    py::method_member("register_asg", kPositionVar, &kRegisterForm),
    py::method_member("register_asg", kCurrentVar, &kCurrentForm),
    py::method_member("register_asg", kBoolVar, &kBoolIoForm),
    py::method_member("register_asg", kIntVar, &kIntIoForm),
    py::method_member("register_asg", kAlarmVar, &kAlarmForm),
    py::method_member("register_asg", kProgramVar, &kProgramForm),
    py::method_member("register_sysvar_asg", kBoolVar, &kSysBoolForm,
                      "Maps the system variable `name` into HMI registers as a bool, int, float, str or PositionData."),
    py::method_member("register_sysvar_asg", kIntVar, &kSysIntForm),
    py::method_member("register_sysvar_asg", kFloatVar, &kSysFloatForm),
    py::method_member("register_sysvar_asg", kStrVar, &kSysStrForm),
    py::method_member("register_sysvar_asg", kPositionVar, &kSysPositionForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_asg_array", kFloat, kFloatsForm,
                               "Maps `count` consecutive controller variables of one kind into HMI registers, read "
                               "as one list (as one value for a count of 1)."),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_asg_array", kStr, kStrsForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_asg_array", kPosition, kRegistersForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_asg_array", kBool, kBoolIosForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_asg_array", kInt, kIntIosForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_asg_array", kAlarm, kAlarmsForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_asg_array", kProgram, kProgramsForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_sysvar_asg_array", kBool, kSysBoolsForm,
                               "Maps `count` items of the system variable `name` into HMI registers, read as one "
                               "list (as one value for a count of 1)."),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_sysvar_asg_array", kInt, kSysIntsForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_sysvar_asg_array", kFloat, kSysFloatsForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_sysvar_asg_array", kStr, kSysStrsForm),
    KESTRUNE_ASG_ARRAY_MEMBERS("register_sysvar_asg_array", kPosition, kSysPositionsForm),
};
#undef KESTRUNE_ASG_ARRAY_MEMBERS

}  // namespace

// The type parameters here are the names that kReadHandle and kWriteValue use, so the spellings
// have to agree.
const py::ClassSpec& AsgInterfaceClass::spec() {
  return py::class_spec<AsgInterfaceClass>(
      "AsgInterface", {.methods = kInterfaceMethods,
                       .typing = kInterfaceTyping,
                       .type_params = "_T_co, _V_contra",
                       .summary = "A controller variable mapped into HMI registers; read gives `_T_co`, write "
                                  "takes `_V_contra`."});
}

// The span points into a constant table, so it stays valid for the whole run.
std::span<const py::Member> hmi_register_typing() { return kRegisterTyping; }

// Building names and vectors can throw, and a C++ exception must not pass through the
// interpreter's C frames; guarded stands between the two, here and in the three functions below.
PyObject* hmi_register_asg(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded<PyObject*>([&] { return register_asg(self, args, kwargs); });
}
PyObject* hmi_register_asg_array(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded<PyObject*>([&] { return register_asg_array(self, args, kwargs); });
}
PyObject* hmi_register_sysvar_asg(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded<PyObject*>([&] { return register_sysvar_asg(self, args, kwargs); });
}
PyObject* hmi_register_sysvar_asg_array(PyObject* self, PyObject* args, PyObject* kwargs) {
  return py::guarded<PyObject*>([&] { return register_sysvar_asg_array(self, args, kwargs); });
}

}  // namespace kestrune::hmi
