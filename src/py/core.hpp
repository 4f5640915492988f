// The Python-boundary layer: every class of the module is described by a
// ClassSpec and created through type_object_of; instances carry their value
// after the base's layout, guarded by a borrow counter unless frozen.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "py/typing.hpp"
#include "sync/borrow.hpp"

namespace kestrune::py {

// ---------------------------------------------------------------- references

class Ref {
 public:
  Ref() = default;
  static Ref steal(PyObject* p) noexcept { return Ref(p); }
  static Ref borrow(PyObject* p) noexcept {
    Py_XINCREF(p);
    return Ref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      Py_XDECREF(p_);
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  // Detached, the only drop is the unwind of a thread the interpreter ends
  // at exit (see `detached`): the reference is left to the dying process.
  ~Ref() {
    if (p_ && PyThreadState_GetUnchecked()) Py_DECREF(p_);
  }
  PyObject* get() const noexcept { return p_; }
  PyObject* release() noexcept { return std::exchange(p_, nullptr); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  explicit Ref(PyObject* p) noexcept : p_(p) {}
  PyObject* p_ = nullptr;
};

// ---------------------------------------------------------------- errors

// The module's exception for faults that are not the caller's: derived from
// BaseException so that `except Exception` does not swallow it.
PyObject* internal_failure_type();
// Raises the internal-failure exception with `message`; returns nullptr.
std::nullptr_t raise_internal(const char* message);
// Adds "while processing '{name}'" to the pending exception (failure ignored).
void add_note(const char* name);
// Qualified type name of `o` for messages.
std::string type_name(PyObject* o);
// "'{type}' object is not an instance of '{class}'" (or the None form).
std::nullptr_t raise_not_instance(PyObject* o, const char* class_name);

// At exit the 3.13 interpreter ends a daemon thread that attaches again by
// unwinding it (pthread_exit's forced unwind).  That unwind must pass every
// frame between the interpreter's call and the attach: none of them is
// noexcept, and none has a catch-all, which would stop it (the interpreter
// side catches std::exception, which the unwind never matches).  Nothing on
// the way touches the interpreter again (`Ref` drops nothing while detached).

// Runs `f`, turning a C++ exception into a Python one so that none crosses
// into the interpreter.  R is PyObject*, int or Py_ssize_t.
template <class R, class F>
R guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception&) {
    raise_internal("unexpected internal error");
  }
  if constexpr (std::is_pointer_v<R>) {
    return nullptr;
  } else {
    return -1;
  }
}

// ---------------------------------------------------------------- detaching

// A stretch of a call detached from the interpreter.  attach() may never
// return: at exit it is where the interpreter ends a daemon thread.
class Detached {
 public:
  Detached() noexcept : ts_(PyEval_SaveThread()) {}
  Detached(const Detached&) = delete;
  Detached& operator=(const Detached&) = delete;

  void attach() { PyEval_RestoreThread(ts_); }
  void detach() noexcept { ts_ = PyEval_SaveThread(); }

  // Attached just long enough for signal handlers: true when one raised
  // (its exception stays set for when the call returns).
  bool signalled() {
    attach();
    const bool raised = PyErr_CheckSignals() < 0;
    detach();
    return raised;
  }

 private:
  PyThreadState* ts_;
};

// Runs `f(Detached&)` detached from the interpreter and attaches again, also
// when `f` throws (the exception then goes on, attached).
template <class F>
auto detached_with(F&& f) -> decltype(f(std::declval<Detached&>())) {
  using R = decltype(f(std::declval<Detached&>()));
  Detached d;
  try {
    if constexpr (std::is_void_v<R>) {
      f(d);
      d.attach();
    } else {
      R r = f(d);
      d.attach();
      return r;
    }
  } catch (const std::exception&) {
    d.attach();
    throw;
  }
}

// The same for `f()`: every blocking wait of the module runs through one of these two.
template <class F>
auto detached(F&& f) -> decltype(f()) {
  return detached_with([&](Detached&) -> decltype(f()) { return f(); });
}

// ---------------------------------------------------------------- borrows

using kestrune::BorrowFlag;

class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag* f) noexcept : f_(f) {
    if (f_ && !f_->try_shared()) {
      f_ = nullptr;
      ok_ = false;
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
    }
  }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;
  ~SharedBorrow() {
    if (f_) f_->release_shared();
  }
  explicit operator bool() const noexcept { return ok_; }

 private:
  BorrowFlag* f_;
  bool ok_ = true;
};

class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag* f) noexcept : f_(f) {
    if (f_ && !f_->try_exclusive()) {
      f_ = nullptr;
      ok_ = false;
      PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    }
  }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
  ~ExclusiveBorrow() {
    if (f_) f_->release_exclusive();
  }
  explicit operator bool() const noexcept { return ok_; }

 private:
  BorrowFlag* f_;
  bool ok_ = true;
};

// ---------------------------------------------------------------- classes

struct ClassAttr {
  const char* name;
  PyObject* (*make)(const void* ctx);  // new reference or nullptr with an error
  const void* ctx;
};

struct TypeCell {
  std::atomic<PyTypeObject*> type{nullptr};
  std::atomic<bool> complete{false};
  PyMutex mu{};
  std::vector<unsigned long> initialising;  // guarded by mu
};

struct ClassSpec {
  const char* name;
  const char* doc;                 // "" for none
  const ClassSpec* base = nullptr; // nullptr: object
  bool subclassable = false;
  int data_size = 0;               // 0: the base's layout (variant classes)
  destructor dealloc = nullptr;
  std::span<const PyType_Slot> slots{};      // protocol slots, without terminator
  const PyMethodDef* methods = nullptr;      // nullptr-terminated, or nullptr
  const PyGetSetDef* getset = nullptr;       // nullptr-terminated, or nullptr
  // Its class attributes, set as it completes; a class that has them is
  // immutable to Python, so none is ever rebound (an enumeration's members).
  std::span<const ClassAttr> attrs{};
  // The class it is nested in: its `__qualname__` is "Outer.Name".
  const char* outer = nullptr;
  TypeCell* cell = nullptr;
  // For the stubs only: the constructor's signature, the members' types, the
  // type parameters of a class generic in them ("_T"; nullptr for none) and
  // the line the class shows where `doc` is empty.
  const Signature* signature = nullptr;
  std::span<const Member> typing{};
  const char* type_params = nullptr;
  const char* summary = nullptr;
};

// The class's one type object, created with its class attributes on first
// use.  Borrowed reference; nullptr with RuntimeError on failure.
PyTypeObject* type_object_of(const ClassSpec& spec);
// The type object without waiting for its class attributes: for the
// factories of those attributes (an enumeration member is an instance of
// its own class).
PyTypeObject* type_object_created(const ClassSpec& spec);
// For callers that cannot pass the creation error on: reports it as
// unraisable and raises the internal-failure exception instead.
PyTypeObject* type_object_or_fatal(const ClassSpec& spec);

// Instance data region of a class: value plus borrow counter unless frozen.
template <class V, bool Frozen>
struct Region {
  explicit Region(V v) : value(std::move(v)) {}
  BorrowFlag flag;
  V value;
  BorrowFlag* borrow() noexcept { return &flag; }
};
template <class V>
struct Region<V, true> {
  explicit Region(V v) : value(std::move(v)) {}
  V value;
  BorrowFlag* borrow() noexcept { return nullptr; }
};

// A class binding: `Cls` names the Value type, `frozen` and a `spec()`.
// A plain binding derives the first two from Class and declares only its
// spec(), defined beside its tables; KESTRUNE_CLASS and
// KESTRUNE_FROZEN_CLASS below write that declaration.  (A struct, not an
// alias with a specialised spec(): a specialisation of py's template could
// not be written in the class's own namespace, where its tables live.)
template <class V, bool Frozen>
struct Class {
  using Value = V;
  static constexpr bool frozen = Frozen;
};

template <class Cls>
using RegionOf = Region<typename Cls::Value, Cls::frozen>;

template <class Cls>
PyTypeObject* type_of() {
  return type_object_or_fatal(Cls::spec());
}

template <class Cls>
RegionOf<Cls>* region(PyObject* o) noexcept {
  // The type exists whenever one of its instances does.
  PyTypeObject* t = Cls::spec().cell->type.load(std::memory_order_acquire);
  return static_cast<RegionOf<Cls>*>(PyObject_GetTypeData(o, t));
}

// New instance of `type` (the class or a subclass) holding `value`.
template <class Cls>
PyObject* wrap_as(PyTypeObject* type, typename Cls::Value value) {
  PyObject* o = type->tp_alloc(type, 0);
  if (!o) return nullptr;
  new (region<Cls>(o)) RegionOf<Cls>(std::move(value));
  return o;
}

template <class Cls>
PyObject* wrap(typename Cls::Value value) {
  PyTypeObject* t = type_of<Cls>();
  if (!t) return nullptr;
  return wrap_as<Cls>(t, std::move(value));
}

template <class Cls>
void dealloc(PyObject* o) {
  region<Cls>(o)->~RegionOf<Cls>();
  PyTypeObject* tp = Py_TYPE(o);
  tp->tp_free(o);
  Py_DECREF(tp);
}

template <class Cls>
bool is_instance(PyObject* o) {
  PyTypeObject* t = type_of<Cls>();
  return t && PyObject_TypeCheck(o, t);
}

// Copies the value out of an instance of Cls (or a subclass) under a shared
// borrow.  No note: callers add the parameter note.
template <class Cls>
bool extract_value(PyObject* o, typename Cls::Value& out) {
  PyTypeObject* t = type_of<Cls>();
  if (!t) return false;
  if (!PyObject_TypeCheck(o, t)) {
    raise_not_instance(o, Cls::spec().name);
    return false;
  }
  auto* r = region<Cls>(o);
  SharedBorrow b(r->borrow());
  if (!b) return false;
  out = r->value;
  return true;
}

template <class Cls>
bool extract(PyObject* o, const char* param, typename Cls::Value& out) {
  if (extract_value<Cls>(o, out)) return true;
  add_note(param);
  return false;
}

// Runs `f(value)` under a shared borrow of self.
template <class Cls, class F>
auto with_shared(PyObject* self, F&& f) -> decltype(f(std::declval<const typename Cls::Value&>())) {
  auto* r = region<Cls>(self);
  SharedBorrow b(r->borrow());
  if (!b) return nullptr;
  return f(static_cast<const typename Cls::Value&>(r->value));
}

// ---------------------------------------------------------------- one-time member objects

// One process-wide object per enumeration member, made on first use.
struct MemberCell {
  std::atomic<PyObject*> obj{nullptr};
  std::once_flag once;
};

// Returns a new reference to the cell's object, creating it with `make` once.
// Threads wait for the one initialisation detached from the interpreter.
PyObject* member_object(MemberCell& cell, PyObject* (*make)(const void*), const void* ctx);

// ---------------------------------------------------------------- properties

PyObject* raise_no_deleter();
int raise_read_only(PyObject* self, const char* name);

}  // namespace kestrune::py

// A plain class binding whose spec() is defined with its tables in a .cpp
// file; the frozen form for immutable values (no borrow counter).
#define KESTRUNE_CLASS(Cls, V)                      \
  struct Cls : ::kestrune::py::Class<V, false> {    \
    static const ::kestrune::py::ClassSpec& spec(); \
  };
#define KESTRUNE_FROZEN_CLASS(Cls, V)               \
  struct Cls : ::kestrune::py::Class<V, true> {     \
    static const ::kestrune::py::ClassSpec& spec(); \
  };
