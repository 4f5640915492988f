/*
 * Turns Python objects into C++ bools, strings and float vectors, and holds the checks that the
 * conversion templates in the header call. A conversion reports failure by returning false with a
 * Python exception set. The sequence checks share one cached reference to
 * collections.abc.Sequence, fetched on first use and kept from then on.
 */
#include "py/convert.hpp"


namespace kestrune::py {

// The false return lets an integer conversion end with this call. For an 8-bit unsigned target,
// 300 is above the maximum of 255 and lands here.
bool int_out_of_range() {
  PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
  return false;
}

namespace {

// A numpy boolean scalar: a type named bool_ or bool of module numpy.
bool is_numpy_bool(PyTypeObject* t) {
  // The match is by name, so numpy is not imported for it. A failed lookup is cleared and counts
  // as no match, leaving the caller free to raise its own TypeError.
  Ref module = Ref::steal(PyType_GetModuleName(t));
  if (!module) {
    PyErr_Clear();
    return false;
  }
  if (!PyUnicode_Check(module.get()) || PyUnicode_CompareWithASCIIString(module.get(), "numpy") != 0) return false;
  Ref name = Ref::steal(PyType_GetName(t));
  if (!name) {
    PyErr_Clear();
    return false;
  }
  return PyUnicode_CompareWithASCIIString(name.get(), "bool_") == 0 ||
         PyUnicode_CompareWithASCIIString(name.get(), "bool") == 0;
}

// The type's __bool__, bound to `o` and called; it must give a bool.
bool numpy_bool_value(PyObject* o, bool& out) {
  PyTypeObject* t = Py_TYPE(o);
  PyObject* found = nullptr;
  if (PyObject_GetOptionalAttrString(reinterpret_cast<PyObject*>(t), "__bool__", &found) < 0) return false;
  Ref method = Ref::steal(found);
  if (!method) {
    Ref name = Ref::steal(PyType_GetName(t));
    if (!name) return false;
    PyErr_Format(PyExc_TypeError, "object of type '%U' does not define a '__bool__' conversion", name.get());
    return false;
  }
  // The lookup on the type gives an unbound function, so it is bound to the object by hand.
  // Something without tp_descr_get is called as it is.
  descrgetfunc get = Py_TYPE(method.get())->tp_descr_get;
  Ref bound = get ? Ref::steal(get(method.get(), o, reinterpret_cast<PyObject*>(t))) : std::move(method);
  if (!bound) return false;
  Ref r = Ref::steal(PyObject_CallNoArgs(bound.get()));
  if (!r) return false;
  if (!PyBool_Check(r.get())) {
    raise_not_instance(r.get(), "bool");
    return false;
  }
  out = r.get() == Py_True;
  return true;
}

}  // namespace

bool Conv<bool>::from_py(PyObject* o, bool& out) {
  if (PyBool_Check(o)) {
    out = (o == Py_True);
    return true;
  }
  if (is_numpy_bool(Py_TYPE(o))) return numpy_bool_value(o, out);
  raise_not_instance(o, "bool");
  return false;
}

bool Conv<std::string>::from_py(PyObject* o, std::string& out) {
  if (!PyUnicode_Check(o)) {
    raise_not_instance(o, "str");
    return false;
  }
  Py_ssize_t n = 0;
  const char* s = PyUnicode_AsUTF8AndSize(o, &n);
  if (!s) return false;
  // The buffer belongs to the str object, hence the copy; the explicit length keeps embedded NUL
  // characters.
  out.assign(s, static_cast<std::size_t>(n));
  return true;
}

namespace {
std::atomic<PyObject*> g_sequence_abc{nullptr};

PyObject* sequence_abc() {
  PyObject* s = g_sequence_abc.load(std::memory_order_acquire);
  if (s) return s;
  PyObject* mod = PyImport_ImportModule("collections.abc");
  if (!mod) return nullptr;
  PyObject* made = PyObject_GetAttrString(mod, "Sequence");
  Py_DECREF(mod);
  if (!made) return nullptr;
  PyObject* expected = nullptr;
  // Two threads may both get here; the loser drops its reference and returns the stored one, which
  // the failed exchange has put in expected.
  if (!g_sequence_abc.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    Py_DECREF(made);
    return expected;
  }
  return made;
}
}  // namespace

int is_abc_sequence(PyObject* o) {
  PyObject* abc = sequence_abc();
  if (!abc) return -1;
  return PyObject_IsInstance(o, abc);
}

bool float_values(PyObject* seq, const char* name, std::vector<double>& out) {
  if (!PyList_Check(seq) && !PyTuple_Check(seq)) {
    const int r = is_abc_sequence(seq);
    if (r <= 0) {
      if (r == 0) raise_not_instance(seq, "Sequence");
      add_note(name);
      return false;
    }
  }
  Ref it = Ref::steal(PyObject_GetIter(seq));
  if (!it) return false;
  while (PyObject* x = PyIter_Next(it.get())) {
    const double d = PyFloat_AsDouble(x);
    Py_DECREF(x);
    // -1.0 is also a valid number, so a pending exception is what marks failure. Numbers read
    // before it stay in out.
    if (d == -1.0 && PyErr_Occurred()) return false;
    out.push_back(d);
  }
  return !PyErr_Occurred();
}

// False can come with an exception pending when the ABC check itself failed; extract_sequence
// tests for that before raising its own.
bool is_sequence(PyObject* o) {
  if (PySequence_Check(o)) return true;
  return is_abc_sequence(o) > 0;
}

bool sequence_of_length(PyObject* o, std::size_t n) {
  if (!PySequence_Check(o)) {
    raise_not_instance(o, "Sequence");
    return false;
  }
  const Py_ssize_t got = PySequence_Size(o);
  if (got < 0) return false;
  if (got != static_cast<Py_ssize_t>(n)) {
    PyErr_Format(PyExc_ValueError, "expected a sequence of length %zd (got %zd)", static_cast<Py_ssize_t>(n), got);
    return false;
  }
  return true;
}

int set_read_only(PyObject* self, PyObject* value, void* closure) {
  if (!value) {
    raise_no_deleter();
    return -1;
  }
  return raise_read_only(self, static_cast<const char*>(closure));
}

}  // namespace kestrune::py
