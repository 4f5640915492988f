#include "py/convert.hpp"

#include <cstring>

namespace kestrune::py {

bool int_out_of_range() noexcept {
  PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
  return false;
}

bool Conv<bool>::from_py(PyObject* o, bool& out) {
  if (PyBool_Check(o)) {
    out = (o == Py_True);
    return true;
  }
  // numpy's booleans are accepted by their truth value.
  PyTypeObject* t = Py_TYPE(o);
  const char* tn = t->tp_name;
  if (std::strcmp(tn, "numpy.bool_") == 0 || std::strcmp(tn, "numpy.bool") == 0) {
    int r = PyObject_IsTrue(o);
    if (r < 0) return false;
    out = r != 0;
    return true;
  }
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
  out.assign(s, static_cast<std::size_t>(n));
  return true;
}

namespace {
std::atomic<PyObject*> g_sequence_abc{nullptr};

PyObject* sequence_abc() noexcept {
  PyObject* s = g_sequence_abc.load(std::memory_order_acquire);
  if (s) return s;
  PyObject* mod = PyImport_ImportModule("collections.abc");
  if (!mod) return nullptr;
  PyObject* made = PyObject_GetAttrString(mod, "Sequence");
  Py_DECREF(mod);
  if (!made) return nullptr;
  PyObject* expected = nullptr;
  if (!g_sequence_abc.compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
    Py_DECREF(made);
    return expected;
  }
  return made;
}
}  // namespace

int is_abc_sequence(PyObject* o) noexcept {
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
    if (d == -1.0 && PyErr_Occurred()) return false;
    out.push_back(d);
  }
  return !PyErr_Occurred();
}

bool is_sequence(PyObject* o) noexcept {
  if (PySequence_Check(o)) return true;
  return is_abc_sequence(o) > 0;
}

int set_read_only(PyObject* self, PyObject* value, void* closure) noexcept {
  if (!value) {
    raise_no_deleter();
    return -1;
  }
  return raise_read_only(self, static_cast<const char*>(closure));
}

}  // namespace kestrune::py
