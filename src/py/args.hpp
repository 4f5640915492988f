// One argument parser for every function, method and constructor.
#pragma once

#include "py/core.hpp"

namespace kestrune::py {

struct Signature {
  const char* display;        // "ThreadConfig.__new__()" or "set_log_level()"
  const char* const* names;   // parameter names in order
  int count;                  // number of parameters
  int required;               // the first `required` have no default
  int positional_only = 0;    // leading parameters that can't be given by keyword
};

// Fills out[0..count) with borrowed references, nullptr for absent ones.
bool parse_args(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out) noexcept;
bool parse_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out) noexcept;

}  // namespace kestrune::py
