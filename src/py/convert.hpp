// The one place where Python objects become module values and back.
#pragma once

#include "base/float_util.hpp"
#include "py/args.hpp"
#include "py/core.hpp"
#include "table/fields.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrune::py {

// The refusal of a `str` where a sequence is expected, for every sequence argument.
inline constexpr const char* kStrNotSequence = "Can't extract `str` to `Vec`";

// Conv<T>::from_py(o, out) sets an exception and returns false on failure,
// without adding a note; Conv<T>::to_py(v) gives a new reference;
// Conv<T>::hint is the Python type the stubs show for T.
template <class T, class = void>
struct Conv;

template <class T>
inline constexpr const Type& type_hint = Conv<T>::hint;

template <>
struct Conv<double> {
  static constexpr Type hint = kFloatType;
  static bool from_py(PyObject* o, double& out) {
    double v = PyFloat_AsDouble(o);
    if (v == -1.0 && PyErr_Occurred()) return false;
    out = v;
    return true;
  }
  static PyObject* to_py(double v) { return PyFloat_FromDouble(v); }
};

template <>
struct Conv<float> {
  static constexpr Type hint = kFloatType;
  static bool from_py(PyObject* o, float& out) {
    double v;
    if (!Conv<double>::from_py(o, v)) return false;
    out = narrow_f32(v);
    return true;
  }
  static PyObject* to_py(float v) { return PyFloat_FromDouble(static_cast<double>(v)); }
};

bool int_out_of_range();

template <class T>
struct Conv<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr Type hint = kIntType;
  static bool from_py(PyObject* o, T& out) {
    if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(long)) {
      long v = PyLong_AsLong(o);
      if (v == -1 && PyErr_Occurred()) return false;
      bool fits;
      if constexpr (std::is_signed_v<T>) {
        fits = v >= static_cast<long>(std::numeric_limits<T>::min()) &&
               v <= static_cast<long>(std::numeric_limits<T>::max());
      } else {
        fits = v >= 0 && static_cast<unsigned long>(v) <= std::numeric_limits<T>::max();
      }
      if (!fits) return int_out_of_range();
      out = static_cast<T>(v);
      return true;
    } else {
      PyObject* idx = PyNumber_Index(o);
      if (!idx) return false;
      unsigned long long v = PyLong_AsUnsignedLongLong(idx);
      Py_DECREF(idx);
      if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
      if (v > std::numeric_limits<T>::max()) return int_out_of_range();
      out = static_cast<T>(v);
      return true;
    }
  }
  static PyObject* to_py(T v) {
    if constexpr (std::is_signed_v<T>) {
      return PyLong_FromLongLong(static_cast<long long>(v));
    } else {
      return PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(v));
    }
  }
};

template <>
struct Conv<bool> {
  static constexpr Type hint = kBoolType;
  static bool from_py(PyObject* o, bool& out);
  static PyObject* to_py(bool v) { return PyBool_FromLong(v); }
};

template <>
struct Conv<std::string> {
  static constexpr Type hint = kStrType;
  static bool from_py(PyObject* o, std::string& out);
  static PyObject* to_py(const std::string& v) {
    return PyUnicode_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size()));
  }
};

// Values held by a module class convert through that class: by copy out of
// an instance, and back as a new instance (or the shared member object of an
// enumeration).  A binding declares `template <> struct ClassOf<V> { using type = Cls; };`.
template <class V>
struct ClassOf;

template <class T>
concept HasClass = requires { typename ClassOf<T>::type; };

template <class T>
struct Conv<T, std::enable_if_t<HasClass<T>>> {
  using Cls = typename ClassOf<T>::type;
  static constexpr Type hint = class_type<Cls>;
  static bool from_py(PyObject* o, T& out) { return extract_value<Cls>(o, out); }
  static PyObject* to_py(const T& v) {
    if constexpr (requires { Cls::member(v); }) {
      return Cls::member(v);
    } else if constexpr (requires { Cls::into_py(v); }) {
      return Cls::into_py(v);
    } else {
      return wrap<Cls>(v);
    }
  }
};

template <class T>
struct Conv<std::optional<T>> {
  static constexpr Type hint = optional_type(Conv<T>::hint);
  static bool from_py(PyObject* o, std::optional<T>& out) {
    if (o == Py_None) {
      out.reset();
      return true;
    }
    T v{};
    if (!Conv<T>::from_py(o, v)) return false;
    out = std::move(v);
    return true;
  }
  static PyObject* to_py(const std::optional<T>& v) { return v ? Conv<T>::to_py(*v) : Py_NewRef(Py_None); }
};

// A fixed-size array is a list; from Python any sequence of exactly N items,
// all converted before anything is stored.
template <class T, std::size_t N>
struct Conv<std::array<T, N>> {
  static constexpr Type taken = sequence_type(Conv<T>::hint);
  static constexpr Type hint = list_type(Conv<T>::hint, taken);
  static bool from_py(PyObject* o, std::array<T, N>& out);
  static PyObject* to_py(const std::array<T, N>& v) {
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(N)));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < N; ++i) {
      PyObject* x = Conv<T>::to_py(v[i]);
      if (!x) return nullptr;
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), x);
    }
    return list.release();
  }
};

// Whether `o` is a sequence of `n` items: false with the error set when not.
bool sequence_of_length(PyObject* o, std::size_t n);

template <class T, std::size_t N>
bool Conv<std::array<T, N>>::from_py(PyObject* o, std::array<T, N>& out) {
  if (!sequence_of_length(o, N)) return false;
  std::array<T, N> tmp{};
  for (std::size_t i = 0; i < N; ++i) {
    Ref item = Ref::steal(PySequence_GetItem(o, static_cast<Py_ssize_t>(i)));
    if (!item || !Conv<T>::from_py(item.get(), tmp[i])) return false;
  }
  out = tmp;
  return true;
}

// Converts an argument (or an assigned value) and adds the parameter note on failure.
template <class T>
bool arg(PyObject* o, const char* param, T& out) {
  if (Conv<T>::from_py(o, out)) return true;
  add_note(param);
  return false;
}
// An optional argument: absent (nullptr) keeps the default already in `out`.
template <class T>
bool arg_or(PyObject* o, const char* param, T& out) {
  return o == nullptr || arg(o, param, out);
}

// Sequence extraction: a `str` is refused, the object must be a sequence,
// each item goes through `item(obj, out_vector)`.
bool is_sequence(PyObject* o);
// isinstance(o, collections.abc.Sequence): 1, 0, or -1 with an error.
int is_abc_sequence(PyObject* o);

// Items reserved up front at most; longer sequences grow as they are read.
inline constexpr std::size_t kSequenceReserveLimit = 4096;

template <class T, class Item>
bool extract_sequence(PyObject* o, std::vector<T>& out, Item&& item) {
  if (PyUnicode_Check(o)) {
    PyErr_SetString(PyExc_TypeError, kStrNotSequence);
    return false;
  }
  if (!is_sequence(o)) {
    if (!PyErr_Occurred()) raise_not_instance(o, "Sequence");
    return false;
  }
  // The length is only a hint: a __len__ can claim anything, so the
  // reservation is bounded and a failed one changes nothing.
  Py_ssize_t n = PyObject_Length(o);
  if (n < 0) {
    PyErr_Clear();
  } else {
    try {
      out.reserve(std::min(static_cast<std::size_t>(n), kSequenceReserveLimit));
    } catch (const std::exception&) {
    }
  }
  Ref it = Ref::steal(PyObject_GetIter(o));
  if (!it) return false;
  while (PyObject* x = PyIter_Next(it.get())) {
    Ref xr = Ref::steal(x);
    T v{};
    if (!item(xr.get(), v)) return false;
    out.push_back(std::move(v));
  }
  return !PyErr_Occurred();
}

// ---------------------------------------------------------------- property templates

using table::member_traits;

template <class Cls, auto Member>
PyObject* get_field(PyObject* self, void*) {
  return guarded<PyObject*>([&]() -> PyObject* {
    using F = typename member_traits<decltype(Member)>::field;
    return with_shared<Cls>(self, [](const typename Cls::Value& v) { return Conv<F>::to_py(v.*Member); });
  });
}

// The new value is converted before the object is touched, so a failure leaves it unchanged.
template <class Cls, auto Member>
int set_field(PyObject* self, PyObject* value, void* closure) {
  if (!value) {
    raise_no_deleter();
    return -1;
  }
  return guarded<int>([&]() -> int {
    using F = typename member_traits<decltype(Member)>::field;
    F tmp{};
    if (!arg(value, static_cast<const char*>(closure), tmp)) return -1;
    auto* r = region<Cls>(self);
    ExclusiveBorrow b(r->borrow());
    if (!b) return -1;
    r->value.*Member = std::move(tmp);
    return 0;
  });
}

int set_read_only(PyObject* self, PyObject* value, void* closure);

template <class Cls, auto Member>
constexpr PyGetSetDef rw(const char* name) {
  return {name, &get_field<Cls, Member>, &set_field<Cls, Member>, nullptr, const_cast<char*>(name)};
}
template <class Cls, auto Member>
constexpr PyGetSetDef ro(const char* name) {
  return {name, &get_field<Cls, Member>, &set_read_only, nullptr, const_cast<char*>(name)};
}

// ---------------------------------------------------------------- constructors and methods

// tp_new from a function `std::optional<Value> make(PyObject** args)` whose
// arguments were parsed with `Sig`.
template <class Cls, const Signature& Sig, auto Make>
PyObject* tp_new(PyTypeObject* sub, PyObject* args, PyObject* kwargs) {
  return guarded<PyObject*>([&]() -> PyObject* {
    ArgSlots<Sig> a;
    if (!parse_args(Sig, args, kwargs, a)) return nullptr;
    std::optional<typename Cls::Value> v = Make(a);
    if (!v) return nullptr;
    return wrap_as<Cls>(sub, std::move(*v));
  });
}

// A METH_METHOD | METH_FASTCALL | METH_KEYWORDS method:
// `PyObject* body(PyObject* self, PyObject** args)`.  The interpreter passes
// the class whose table holds the method, so every argument error names it.
template <const Signature& Sig, auto Body>
PyObject* fast_method(PyObject* self, PyTypeObject* owner, PyObject* const* args, std::size_t nargs,
                      PyObject* kwnames) {
  return guarded<PyObject*>([&]() -> PyObject* {
    ArgSlots<Sig> a;
    if (!parse_method_fastcall(Sig, owner, args, static_cast<Py_ssize_t>(nargs), kwnames, a)) return nullptr;
    return Body(self, a);
  });
}

template <auto Body>
PyObject* noargs_method(PyObject* self, PyObject*) {
  return guarded<PyObject*>([&]() -> PyObject* { return Body(self); });
}

template <auto Fn>
PyObject* unary_slot(PyObject* self) {
  return guarded<PyObject*>([&]() -> PyObject* { return Fn(self); });
}

// A new str holding UTF-8 text the module wrote itself.
inline PyObject* text_object(std::string_view s) {
  return PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size()));
}

// A new list of the values of a range, each through its conversion.
template <class Range>
PyObject* list_of(const Range& values) {
  using T = std::remove_cvref_t<decltype(*std::begin(values))>;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(std::size(values))));
  if (!list) return nullptr;
  Py_ssize_t i = 0;
  for (const auto& v : values) {
    PyObject* o = Conv<T>::to_py(v);
    if (!o) return nullptr;
    PyList_SET_ITEM(list.get(), i++, o);
  }
  return list.release();
}

// A new list of Python floats from a range of float or double values.
template <class Range>
PyObject* float_list(const Range& values) {
  static_assert(std::is_floating_point_v<std::remove_cvref_t<decltype(*std::begin(values))>>);
  return list_of(values);
}

// The numbers of a list, a tuple or a collections.abc.Sequence, each through
// Python's float conversion.  Another object is a TypeError noted with
// `name`; a str passes as a sequence and its first character fails the
// conversion, whose error is left as Python raised it.
bool float_values(PyObject* seq, const char* name, std::vector<double>& out);

// ---------------------------------------------------------------- method table entries
//
// Each entry takes its name and its text signature from one declaration: the
// Signature its arguments are parsed with, or the name of a method without
// parameters.  `doc` is what follows the signature.

// A static method: no METH_METHOD, since a static method has no defining class.
inline PyMethodDef static_method_fast(const char* name,
                                      PyObject* (*fn)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*),
                                      const char* doc) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)),
          METH_FASTCALL | METH_KEYWORDS | METH_STATIC, doc};
}

// Methods only: a module function has no class, and the interpreter refuses
// METH_METHOD there when the module is built.
inline PyMethodDef method_fast(const char* name, PyCMethod fn, const char* doc) {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)),
          METH_METHOD | METH_FASTCALL | METH_KEYWORDS, doc};
}

// A method parsed with Sig: `PyObject* body(PyObject* self, PyObject** args)`.
template <const Signature& Sig, auto Body>
PyMethodDef method(const char* doc = "") {
  return method_fast(signature_name(Sig), &fast_method<Sig, Body>, signature_doc(Sig, Receiver::Self, doc));
}

// A method without parameters: `PyObject* body(PyObject* self)`.
template <auto Body>
PyMethodDef method_noargs(const char* name, const char* doc = "") {
  return {name, &noargs_method<Body>, METH_NOARGS, text_signature_doc(name, "$self", doc)};
}

// A method that takes *args and **kwargs as the interpreter passes them.
inline PyMethodDef method_varargs(const char* name, PyObject* (*fn)(PyObject*, PyObject*, PyObject*),
                                  const char* doc = "") {
  return {name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), METH_VARARGS | METH_KEYWORDS,
          text_signature_doc(name, "$self, *args, **kwargs", doc)};
}

// A static method or a module function parsed with Sig: `PyObject* body(PyObject** args)`.
template <const Signature& Sig, auto Body>
PyObject* fast_function(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded<PyObject*>([&]() -> PyObject* {
    ArgSlots<Sig> a;
    if (!parse_fastcall(Sig, args, nargs, kwnames, a)) return nullptr;
    return Body(a);
  });
}

template <const Signature& Sig, auto Body>
PyMethodDef static_method(const char* doc = "") {
  return static_method_fast(signature_name(Sig), &fast_function<Sig, Body>, signature_doc(Sig, Receiver::None, doc));
}

template <const Signature& Sig, auto Body>
PyMethodDef function(const char* doc = "") {
  return {signature_name(Sig), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&fast_function<Sig, Body>)),
          METH_FASTCALL | METH_KEYWORDS, signature_doc(Sig, Receiver::None, doc)};
}

// A module function without parameters: `PyObject* body()`.
template <auto Body>
PyMethodDef function_noargs(const char* name, const char* doc = "") {
  return {name, [](PyObject*, PyObject*) { return guarded<PyObject*>([] { return Body(); }); }, METH_NOARGS,
          text_signature_doc(name, "", doc)};
}

}  // namespace kestrune::py
