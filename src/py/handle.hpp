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
//   };
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "py/bind.hpp"
#include "py/convert.hpp"
#include "py/duration.hpp"
#include "runtime/completion.hpp"
#include "runtime/time_util.hpp"

namespace kestrune::py {

// Waits for the cell detached from the interpreter, checking for signals at
// least every 100 ms so Ctrl-C works.  nullopt: no bound.  Returns 1 set,
// 0 timed out, -1 with a Python exception (a signal handler raised).
int wait_cell(const detail::CellCore& cell, std::optional<time_util::Deadline> deadline) noexcept;

// `__class_getitem__` of generic-looking classes (handles and handle queues).
PyMethodDef class_getitem_def() noexcept;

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

  static PyObject* is_set(PyObject* self) { return PyBool_FromLong(H::cell(value(self)).is_set()); }
  static PyObject* get(PyObject* self) { return H::read(value(self)); }
  static PyObject* wait(PyObject* self) {
    std::optional<time_util::Deadline> d;
    if constexpr (H::wait_bound_secs > 0) d = time_util::deadline_after(std::chrono::seconds(H::wait_bound_secs));
    return wait_read<H>(value(self), d);
  }
  static PyObject* wait_timeout(PyObject* self, PyObject** a) {
    std::optional<time_util::Deadline> d;
    if (!wait_deadline_arg(a[0], d)) return nullptr;
    return wait_read<H>(value(self), d);
  }
  static PyObject* timestamp(PyObject* self) {
    const auto& c = H::cell(value(self));
    if (!c.is_set()) Py_RETURN_NONE;
    return PyFloat_FromDouble(time_util::to_unix_seconds(c.timestamp()));
  }

  static constexpr const char* kTimeoutParams[] = {"timeout_secs"};
  static constexpr Signature kWaitTimeoutSig{"wait_timeout()", kTimeoutParams, 1, 1};

  static const ClassSpec& spec() {
    static const PyMethodDef methods[] = {
        method_noargs("is_set", &noargs_method<&is_set>, "is_set($self)\n--\n\n"),
        method_noargs("get", &noargs_method<&get>, "get($self)\n--\n\n"),
        method_fast("wait_timeout", &fast_method<kWaitTimeoutSig, &wait_timeout>,
                    "wait_timeout($self, timeout_secs)\n--\n\n"),
        method_noargs("wait", &noargs_method<&wait>, "wait($self)\n--\n\n"),
        method_noargs("timestamp", &noargs_method<&timestamp>, "timestamp($self)\n--\n\n"),
        class_getitem_def(),
        {nullptr, nullptr, 0, nullptr},
    };
    return class_spec<HandleClass>(H::name, {.doc = H::doc, .methods = methods});
  }
};

}  // namespace kestrune::py
