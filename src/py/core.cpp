/*
 * Builds Python types and member objects on first use, and raises the binding's common errors. A
 * type is made in two stages: type_object_created publishes the bare type in its cell, then
 * type_object_of fills in the class attributes and marks the cell complete. Threads racing to make
 * a type may each build one, and the loser drops its copy for the stored one; member objects go
 * through call_once instead, so one thread builds while others wait.
 */
#include "py/core.hpp"

#include <algorithm>
#include <cstring>

namespace kestrune::py {

namespace {

std::atomic<PyObject*> g_internal_failure{nullptr};

}  // namespace

// The type derives from BaseException, so an except Exception clause in Python does not catch it.
// The returned pointer is borrowed; the global keeps the reference.
PyObject* internal_failure_type() {
  PyObject* t = g_internal_failure.load(std::memory_order_acquire);
  if (t) return t;
  PyObject* made = PyErr_NewExceptionWithDoc(
      "kestrune.InternalError", "An internal failure of the kestrune module (not the caller's fault).",
      PyExc_BaseException, nullptr);
  if (!made) return nullptr;
  PyObject* expected = nullptr;
  if (!g_internal_failure.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    Py_DECREF(made);
    return expected;
  }
  return made;
}

// If the exception type cannot be created, the error from that attempt stays pending in place of
// the message.
std::nullptr_t raise_internal(const char* message) {
  PyObject* t = internal_failure_type();
  if (t) PyErr_SetString(t, message);
  return nullptr;
}

void add_note(const char* name) {
  // The pending exception is taken out so that the calls below run with none set, then put back. A
  // failure to make or attach the note is cleared, so the original error survives without it.
  PyObject* exc = PyErr_GetRaisedException();
  if (!exc) return;
  PyObject* note = PyUnicode_FromFormat("while processing '%s'", name);
  if (note) {
    PyObject* r = PyObject_CallMethod(exc, "add_note", "O", note);
    if (r) {
      Py_DECREF(r);
    } else {
      PyErr_Clear();
    }
    Py_DECREF(note);
  } else {
    PyErr_Clear();
  }
  PyErr_SetRaisedException(exc);
}

// Clears its own Python errors and falls back to a fixed text. It can still throw std::bad_alloc,
// which raise_not_instance catches.
std::string type_name(PyObject* o) {
  PyObject* q = PyType_GetQualName(Py_TYPE(o));
  if (!q) {
    PyErr_Clear();
    return "<failed to extract type name>";
  }
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(q, &n);
  std::string out = s ? std::string(s, static_cast<std::size_t>(n)) : std::string("<failed to extract type name>");
  if (!s) PyErr_Clear();
  Py_DECREF(q);
  return out;
}

std::nullptr_t raise_not_instance(PyObject* o, const char* class_name) {
  if (o == Py_None) {
    PyErr_Format(PyExc_TypeError, "'None' is not an instance of '%s'", class_name);
    return nullptr;
  }
  try {
    std::string t = type_name(o);
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of '%s'", t.c_str(), class_name);
  } catch (const std::exception&) {
    PyErr_NoMemory();
  }
  return nullptr;
}

PyObject* raise_no_deleter() {
  PyErr_SetString(PyExc_AttributeError, "property has no deleter");
  return nullptr;
}

int raise_read_only(PyObject* self, const char* name) {
  PyErr_Format(PyExc_AttributeError, "attribute '%s' of '%s' objects is not writable", name,
               Py_TYPE(self)->tp_name);
  return -1;
}

// ---------------------------------------------------------------- type creation

namespace {

// Raises `RuntimeError(message)` from the pending exception.
void raise_from_pending(const std::string& message) {
  // The earlier error becomes the __cause__ of the RuntimeError and lends it its traceback; with
  // nothing pending, the RuntimeError stands alone.
  PyObject* cause = PyErr_GetRaisedException();
  PyErr_SetString(PyExc_RuntimeError, message.c_str());
  if (cause) {
    PyObject* exc = PyErr_GetRaisedException();
    PyObject* tb = PyException_GetTraceback(cause);
    if (tb) {
      PyException_SetTraceback(exc, tb);
      Py_DECREF(tb);
    }
    PyException_SetCause(exc, cause);  // steals cause
    PyErr_SetRaisedException(exc);
  }
}

PyTypeObject* build_type_object(const ClassSpec& spec, PyTypeObject* base) {
  std::vector<PyType_Slot> slots;
  // Six covers the doc, methods, getset, base and dealloc slots plus the terminator.
  slots.reserve(spec.slots.size() + 6);
  if (spec.doc && spec.doc[0] != '\0') slots.push_back({Py_tp_doc, const_cast<char*>(spec.doc)});
  bool has_new = false;
  for (const PyType_Slot& s : spec.slots) {
    if (s.slot == Py_tp_new) has_new = true;
    slots.push_back(s);
  }
  if (spec.methods) slots.push_back({Py_tp_methods, const_cast<PyMethodDef*>(spec.methods)});
  if (spec.getset) slots.push_back({Py_tp_getset, const_cast<PyGetSetDef*>(spec.getset)});
  if (base) slots.push_back({Py_tp_base, base});
  if (spec.dealloc) slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec.dealloc)});
  slots.push_back({0, nullptr});

  std::string name = std::string("builtins.") + spec.name;
  unsigned int flags = Py_TPFLAGS_DEFAULT;
  if (spec.subclassable) flags |= Py_TPFLAGS_BASETYPE;
  if (!has_new) flags |= Py_TPFLAGS_DISALLOW_INSTANTIATION;
  // A class with attributes is made immutable, so type_object_of has to write them into the type's
  // dict directly.
  if (!spec.attrs.empty()) flags |= Py_TPFLAGS_IMMUTABLETYPE;
  PyType_Spec ts{};
  ts.name = name.c_str();
  // Negative: the region follows the base's layout, found with PyObject_GetTypeData.
  ts.basicsize = -spec.data_size;
  ts.itemsize = 0;
  ts.flags = flags;
  ts.slots = slots.data();
  PyObject* made = PyType_FromMetaclass(nullptr, nullptr, &ts, base ? reinterpret_cast<PyObject*>(base) : nullptr);
  if (made && spec.outer) {
    // Set before any other thread sees the class, as Python could not set it on an immutable one.
    PyObject* qualname = PyUnicode_FromFormat("%s.%s", spec.outer, spec.name);
    if (!qualname) {
      Py_DECREF(made);
      return nullptr;
    }
    Py_SETREF(reinterpret_cast<PyHeapTypeObject*>(made)->ht_qualname, qualname);
  }
  return reinterpret_cast<PyTypeObject*>(made);
}

// Call with cell.mu held; unlist takes the lock itself, so it must be called without it.
bool listed(TypeCell& cell, unsigned long me) {
  return std::find(cell.initialising.begin(), cell.initialising.end(), me) != cell.initialising.end();
}

void unlist(TypeCell& cell, unsigned long me) {
  PyMutex_Lock(&cell.mu);
  std::erase(cell.initialising, me);
  PyMutex_Unlock(&cell.mu);
}

}  // namespace

// Makes the type without its class attributes. The base comes through type_object_of, so its
// attributes are filled in first, unless this same thread is still making them.
PyTypeObject* type_object_created(const ClassSpec& spec) {
  TypeCell& cell = *spec.cell;
  PyTypeObject* t = cell.type.load(std::memory_order_acquire);
  if (t) return t;
  try {
    PyTypeObject* base = nullptr;
    if (spec.base) {
      base = type_object_of(*spec.base);
      if (!base) return nullptr;
    }
    PyTypeObject* made = build_type_object(spec, base);
    if (!made) {
      raise_from_pending(std::string("An error occurred while initializing class ") + spec.name);
      return nullptr;
    }
    PyTypeObject* expected = nullptr;
    if (cell.type.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) return made;
    Py_DECREF(made);  // another thread stored its type first
    return expected;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return nullptr;
  }
}

// The type is published before its attributes exist, so the fast path tests complete as well. The
// result is borrowed; the cell keeps the reference.
PyTypeObject* type_object_of(const ClassSpec& spec) {
  TypeCell& cell = *spec.cell;
  PyTypeObject* t = cell.type.load(std::memory_order_acquire);
  if (t && cell.complete.load(std::memory_order_acquire)) return t;
  try {
    if (!t) {
      t = type_object_created(spec);
      if (!t) return nullptr;
    }
    if (spec.attrs.empty()) {
      cell.complete.store(true, std::memory_order_release);
      return t;
    }
    // The list holds thread identities so that a factory re-entering for its own class is told
    // apart from another thread. That other thread computes the values itself rather than waiting
    // for the first.
    unsigned long me = PyThread_get_thread_ident();
    PyMutex_Lock(&cell.mu);
    if (listed(cell, me)) {
      // A class attribute's factory needs its own class: hand out the type.
      PyMutex_Unlock(&cell.mu);
      return t;
    }
    cell.initialising.push_back(me);
    PyMutex_Unlock(&cell.mu);

    // The factories run without cell.mu, since they may re-enter and lock it. The values are all
    // made before one is stored, so a failing factory leaves the dict untouched and a later call
    // starts over.
    std::vector<Ref> values;
    values.reserve(spec.attrs.size());
    for (const ClassAttr& a : spec.attrs) {
      PyObject* v = a.make(a.ctx);
      if (!v) {
        unlist(cell, me);
        raise_from_pending(std::string("An error occurred while initializing `") + spec.name + "." + a.name + "`");
        return nullptr;
      }
      values.push_back(Ref::steal(v));
    }
    if (!cell.complete.load(std::memory_order_acquire)) {
      // The class is immutable to Python: its attributes go into its dict, and
      // its lookups are told of them, as CPython's own setattr would.  A
      // thread that completes it second finds them there and writes nothing,
      // so no lookup of a thread the first one returned to meets a write.
      Ref dict = Ref::steal(PyType_GetDict(t));
      for (std::size_t i = 0; i < values.size(); ++i) {
        Ref key = Ref::steal(PyUnicode_InternFromString(spec.attrs[i].name));
        // An entry already present is kept and gives 1, so only a negative result is an error. If
        // two threads both passed the check above, the first value stored under a name wins.
        if (!dict || !key || PyDict_SetDefaultRef(dict.get(), key.get(), values[i].get(), nullptr) < 0) {
          unlist(cell, me);
          raise_from_pending(std::string("An error occurred while initializing `") + spec.name + ".__dict__`");
          return nullptr;
        }
      }
      PyType_Modified(t);
      PyMutex_Lock(&cell.mu);
      // This also drops the entries of other threads still at work; their own unlist then finds
      // nothing to erase.
      cell.initialising.clear();
      cell.complete.store(true, std::memory_order_release);
      PyMutex_Unlock(&cell.mu);
    } else {
      unlist(cell, me);
    }
    return t;
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
    return nullptr;
  }
}

// The cause is reported through the unraisable hook, which clears it, and the internal error is
// raised in its place. The process goes on, so callers must handle null.
PyTypeObject* type_object_or_fatal(const ClassSpec& spec) {
  PyTypeObject* t = type_object_of(spec);
  if (t) return t;
  PyErr_WriteUnraisable(nullptr);
  PyObject* exc = internal_failure_type();
  if (exc) PyErr_Format(exc, "failed to create type object for `%s`", spec.name);
  return nullptr;
}

// ---------------------------------------------------------------- member objects

namespace {
struct MakeFailed {};
}  // namespace

// Returns a new reference while the cell keeps its own. Threads wait in call_once detached from
// the interpreter, since one waiting while attached could block the thread that has to attach to
// run make.
PyObject* member_object(MemberCell& cell, PyObject* (*make)(const void*), const void* ctx) {
  PyObject* o = cell.obj.load(std::memory_order_acquire);
  if (o) return Py_NewRef(o);
  const bool made = detached_with([&](Detached& d) {
    try {
      std::call_once(cell.once, [&] {
        // Only the initialising thread attaches again, to build the object.
        d.attach();
        PyObject* m = nullptr;
        try {
          m = make(ctx);
        } catch (const std::exception&) {
          PyErr_NoMemory();
        }
        d.detach();
        if (!m) throw MakeFailed{};  // the once stays open: a later use retries
        cell.obj.store(m, std::memory_order_release);
      });
    } catch (const MakeFailed&) {
      return false;
    }
    return true;
  });
  if (!made) {
    // Covers a make that returned null without setting an exception, so null comes with an error.
    if (!PyErr_Occurred()) PyErr_NoMemory();
    return nullptr;
  }
  return Py_NewRef(cell.obj.load(std::memory_order_acquire));
}

}  // namespace kestrune::py
