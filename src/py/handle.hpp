// The one handle shape of every driver: a completion cell set once by an I/O
// thread, seen from Python as is_set, get, wait, wait_timeout, timestamp and
// __class_getitem__.  A driver describes its handle with a traits struct:
//
//   struct H {
//     using Value = ...;                                   // what the object holds
//     static constexpr const char* name = "RmiHandle";
//     static constexpr const char* doc = "";
//     static const detail::CellCore& cell(const Value&);  // the completion cell
//     static PyObject* read(const Value&);                 // result, or raise (also when unset)
//     static PyObject* raise_timeout();                    // the driver's time-out error
//     static constexpr std::int64_t wait_bound_secs = ...; // bound of wait(), 0 for none
//     static constexpr const py::Type& result = ...;       // what read gives, for the stubs ("_T_co":
//                                                          // the generic's parameter, covariant, as a
//                                                          // handle only gives its result)
//     static constexpr const char* summary = ...;          // and what the handle is
//     static constexpr const char* raises_unset = ...;     // and what get raises before the result,
//     static constexpr const char* raises_timeout = ...;   // wait_timeout when it is not in by then,
//     static constexpr const char* raises_failed = ...;    // and each wait for a failed request
//   };                                                     // (py::Raises lines, as raise_timeout raises)
//
// Optional members, each changing only what it names (added for StmoHandle,
// whose cell can end without a result, whose `timeout_secs` has a default,
// and which has a string form but no __class_getitem__):
//     static bool is_set(const Value&);       // is_set() and timestamp(); default: the cell is set
//     static PyObject* str(const Value&);     // the string form
//     static constexpr bool generic = false;  // leaves out __class_getitem__
//     static constexpr const char* timeout_default = "...";  // makes `timeout_secs` optional, shown with
//                                             // this default: timeout_deadline gets nullptr
//     static bool timeout_deadline(PyObject*, std::optional<time_util::Deadline>&);  // the driver's own
//     static constexpr const py::Type& timeout_type = ...;  // rule for `timeout_secs`, and its stub type
//     static constexpr const PyGetSetDef* getset = ...;     // read-only attributes (nullptr-terminated),
//     static constexpr std::span<const Member> typing = ...;  // and their types (added for StmoHandle.seqs)
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>

#include "base/time_util.hpp"
#include "py/bind.hpp"
#include "py/convert.hpp"
#include "py/duration.hpp"
#include "sync/completion.hpp"

namespace kestrune::py {

// Waits for the cell detached from the interpreter, checking for signals at
// least every 100 ms so Ctrl-C works.  nullopt: no bound.  Returns 1 set,
// 0 timed out, -1 with a Python exception (a signal handler raised).
int wait_cell(const detail::CellCore& cell, std::optional<time_util::Deadline> deadline);

// `__class_getitem__` of the classes the stubs make generic (handles, handle queues, ports, ...).
PyMethodDef class_getitem_def();

// The wait of `timeout_secs` (NaN, negative or huge: no bound), then `read`;
// the driver's time-out error when the cell stays unset.
template <class H>
PyObject* wait_read(const typename H::Value& v, std::optional<time_util::Deadline> deadline) {
  const int r = wait_cell(H::cell(v), deadline);
  if (r < 0) return nullptr;
  if (r == 0) return H::raise_timeout();
  return H::read(v);
}

template <class H>
struct HandleClass {
  using Value = typename H::Value;
  static constexpr bool frozen = true;

  static const Value& value(PyObject* self) { return region<HandleClass>(self)->value; }

  static bool set_of(const Value& v) {
    if constexpr (requires { H::is_set(v); }) {
      return H::is_set(v);
    } else {
      return H::cell(v).is_set();
    }
  }

  static PyObject* is_set(PyObject* self) { return PyBool_FromLong(set_of(value(self))); }
  static PyObject* get(PyObject* self) { return H::read(value(self)); }
  static PyObject* wait(PyObject* self) {
    std::optional<time_util::Deadline> d;
    if constexpr (H::wait_bound_secs > 0) d = time_util::deadline_after(std::chrono::seconds(H::wait_bound_secs));
    return wait_read<H>(value(self), d);
  }
  static PyObject* wait_timeout(PyObject* self, PyObject** a) {
    std::optional<time_util::Deadline> d;
    // A driver with its own rule for `timeout_secs` gives
    // `static bool timeout_deadline(PyObject*, std::optional<time_util::Deadline>&)`.
    static_assert(!kOptionalTimeout || requires { H::timeout_deadline(a[0], d); },
                  "an optional timeout_secs needs timeout_deadline for the absent argument");
    if constexpr (requires { H::timeout_deadline(a[0], d); }) {
      if (!H::timeout_deadline(a[0], d)) return nullptr;
    } else {
      if (!wait_deadline_arg(a[0], d)) return nullptr;
    }
    return wait_read<H>(value(self), d);
  }
  static PyObject* timestamp(PyObject* self) {
    const Value& v = value(self);
    if (!set_of(v)) Py_RETURN_NONE;
    return PyFloat_FromDouble(time_util::to_unix_seconds(H::cell(v).timestamp()));
  }
  static PyObject* str(PyObject* self) {
    if constexpr (requires { H::str(value(self)); }) {
      return H::str(value(self));
    } else {
      return PyObject_Repr(self);
    }
  }

  static constexpr bool kOptionalTimeout = requires { H::timeout_default; };
  static constexpr const char* timeout_default() {
    if constexpr (kOptionalTimeout) {
      return H::timeout_default;
    } else {
      return nullptr;
    }
  }
  static constexpr bool generic() {
    if constexpr (requires { H::generic; }) {
      return H::generic;
    } else {
      return true;
    }
  }

  // The stubs' type of `timeout_secs`, which says the rule it is read by:
  // wait_deadline_arg's, or the driver's own (H::timeout_type beside its timeout_deadline).
  static constexpr const Type& timeout_type() {
    if constexpr (requires { H::timeout_type; }) {
      return H::timeout_type;
    } else {
      static_assert(!requires(PyObject* o, std::optional<time_util::Deadline>& d) { H::timeout_deadline(o, d); },
                    "a driver's own rule for timeout_secs needs its timeout_type");
      return kWaitSecsType;
    }
  }

  static constexpr const char* kTimeoutParams[] = {"timeout_secs"};
  static constexpr const char* kTimeoutDefault[] = {timeout_default()};
  static constexpr const Type* kTimeoutTypes[] = {&timeout_type()};
  static constexpr Signature kWaitTimeoutSig{"wait_timeout()", kTimeoutParams, 1, kOptionalTimeout ? 0 : 1,
                                             kTimeoutDefault, 0, kTimeoutTypes};
  static constexpr Type kTimestampType = optional_type(kFloatType);
  static constexpr Member kTyping[] = {
      method_member("is_set", kBoolType, nullptr, "Whether the request has ended: its result or its error is in."),
      method_member("get", H::result, nullptr, "The result now, or the request's error raised.",
                    {H::raises_unset, H::raises_failed}),
      method_member("wait_timeout", H::result, &kWaitTimeoutSig,
                    "Waits at most `timeout_secs` seconds for the result and returns it, or raises the request's "
                    "error.",
                    {H::raises_timeout, H::raises_failed}),
      method_member("wait", H::result, nullptr, "Waits for the result and returns it, or raises the request's error.",
                    {H::raises_failed}),
      method_member("timestamp", kTimestampType, nullptr,
                    "When the request ended, in seconds since the Unix epoch; None before that."),
  };

  static const PyGetSetDef* getset() {
    if constexpr (requires { H::getset; }) {
      return H::getset;
    } else {
      return nullptr;
    }
  }
  static constexpr auto kAllTyping = [] {
    constexpr std::span<const Member> extra = traits_typing<H>();
    std::array<Member, std::size(kTyping) + extra.size()> t{};
    std::size_t k = 0;
    for (const Member& m : kTyping) t[k++] = m;
    for (const Member& m : extra) t[k++] = m;
    return t;
  }();

  static const ClassSpec& spec() {
    static const PyMethodDef methods[] = {
        method_noargs<&is_set>("is_set"),
        method_noargs<&get>("get"),
        method<kWaitTimeoutSig, &wait_timeout>(),
        method_noargs<&wait>("wait"),
        method_noargs<&timestamp>("timestamp"),
        generic() ? class_getitem_def() : PyMethodDef{nullptr, nullptr, 0, nullptr},
        {nullptr, nullptr, 0, nullptr},
    };
    static const PyType_Slot str_slot[] = {{Py_tp_str, reinterpret_cast<void*>(&unary_slot<&str>)}};
    constexpr bool has_str = requires(const Value& v) { H::str(v); };
    const std::span<const PyType_Slot> slots = has_str ? std::span<const PyType_Slot>(str_slot)
                                                       : std::span<const PyType_Slot>();
    return class_spec<HandleClass>(H::name, {.doc = H::doc,
                                             .slots = slots,
                                             .methods = methods,
                                             .getset = getset(),
                                             .typing = kAllTyping,
                                             .type_params = generic() ? "_T_co" : nullptr,
                                             .summary = H::summary});
  }
};

}  // namespace kestrune::py
