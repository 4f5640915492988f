// Registration of names into modules, each listed in the module's __all__.
#pragma once

#include "py/core.hpp"

namespace kestrune::py {

// All return 0 on success, -1 with an exception set.
int add_name(PyObject* module, const char* name, PyObject* value);  // steals value
int add_class(PyObject* module, const ClassSpec& spec);
int add_classes(PyObject* module, std::span<const SpecFn> specs);  // in order
int add_exception(PyObject* module, PyObject* type);  // under its own name; type borrowed, nullptr: failed
int add_function(PyObject* module, PyMethodDef* def);
int add_submodule(PyObject* parent, PyObject* sub);  // steals sub

}  // namespace kestrune::py
