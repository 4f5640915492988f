/*
 * Puts Python objects into a module under a name and lists that name in the module's `__all__`.
 * The class, exception, function and submodule forms work out the name and pass an owned reference
 * to add_name, which does the storing. Failure at a step returns -1 at once, leaving earlier
 * registrations in place.
 */
#include "py/module.hpp"

#include <cstring>

namespace kestrune::py {

int add_name(PyObject* module, const char* name, PyObject* value) {
  Ref v = Ref::steal(value);
  // A null value is a failed creation passed straight through, so the exception must already be
  // set.
  if (!v) return -1;
  PyObject* all = nullptr;
  if (PyObject_GetOptionalAttrString(module, "__all__", &all) < 0) return -1;
  Ref allr = Ref::steal(all);
  // No `__all__` yet: an empty list is stored on the module first, then appended to below.
  if (!allr) {
    allr = Ref::steal(PyList_New(0));
    if (!allr || PyObject_SetAttrString(module, "__all__", allr.get()) < 0) return -1;
  } else if (!PyList_Check(allr.get())) {
    PyErr_SetString(PyExc_TypeError, "`__all__` must be a list");
    return -1;
  }
  Ref n = Ref::steal(PyUnicode_FromString(name));
  if (!n || PyList_Append(allr.get(), n.get()) < 0) return -1;
  return PyObject_SetAttr(module, n.get(), v.get());
}

int add_class(PyObject* module, const ClassSpec& spec) {
  PyTypeObject* t = type_object_of(spec);
  if (!t) return -1;
  return add_name(module, spec.name, Py_NewRef(reinterpret_cast<PyObject*>(t)));
}

int add_classes(PyObject* module, std::span<const SpecFn> specs) {
  for (SpecFn spec : specs) {
    if (add_class(module, spec()) < 0) return -1;
  }
  return 0;
}

int add_exception(PyObject* module, PyObject* type) {
  if (!type) return -1;
  Ref name = Ref::steal(PyType_GetName(reinterpret_cast<PyTypeObject*>(type)));
  if (!name) return -1;
  const char* s = PyUnicode_AsUTF8(name.get());
  if (!s) return -1;
  // add_name steals, and type is only borrowed, hence the new reference.
  return add_name(module, s, Py_NewRef(type));
}

int add_function(PyObject* module, PyMethodDef* def) {
  Ref modname = Ref::steal(PyModule_GetNameObject(module));
  if (!modname) return -1;
  Ref fn = Ref::steal(PyCFunction_NewEx(def, module, modname.get()));
  if (!fn) return -1;
  Ref name = Ref::steal(PyObject_GetAttrString(fn.get(), "__name__"));
  if (!name) return -1;
  if (!PyUnicode_Check(name.get())) {
    PyErr_SetString(PyExc_TypeError, "function __name__ must be a string");
    return -1;
  }
  const char* s = PyUnicode_AsUTF8(name.get());
  if (!s) return -1;
  // s points into name's UTF-8 buffer, so name must outlive this call.
  return add_name(module, s, fn.release());
}

int add_submodule(PyObject* parent, PyObject* sub) {
  Ref s = Ref::steal(sub);
  if (!s) return -1;
  const char* full = PyModule_GetName(s.get());
  if (!full) return -1;
  // "a.b.c" is registered as "c"; a name without a dot is used whole.
  const char* dot = std::strrchr(full, '.');
  return add_name(parent, dot ? dot + 1 : full, s.release());
}

}  // namespace kestrune::py
