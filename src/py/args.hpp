// One argument parser for every function, method and constructor.
#pragma once

#include "py/core.hpp"

namespace kestrune::py {

// The parsers fill caller arrays of at most this many slots.
inline constexpr int kMaxParams = 16;

// Neither constexpr nor defined: reaching one while building a signature
// stops the compile of a constexpr signature and the link of any other.
void signature_has_more_than_16_parameters();
void signature_counts_out_of_order();

// A method's display is "name()": the parser shows it as "Class.name()",
// Class being the class whose method table holds it (see fast_method).
struct Signature {
  const char* display;        // "ThreadConfig.__new__()", "set_log_level()" or a method's "send()"
  const char* const* names;   // parameter names in order
  int count;                  // number of parameters
  int required;               // the first `required` have no default
  int positional_only = 0;    // leading parameters that can't be given by keyword

  // Signatures are constexpr, so the bounds are checked where each is written.
  constexpr Signature(const char* display, const char* const* names, int count, int required,
                      int positional_only = 0)
      : display(display), names(names), count(count), required(required), positional_only(positional_only) {
    if (count > kMaxParams) signature_has_more_than_16_parameters();
    if (count < 0 || required < 0 || required > count || positional_only < 0 || positional_only > count)
      signature_counts_out_of_order();
  }
};

// Fills out[0..count) with borrowed references, nullptr for absent ones.
bool parse_args(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out);
bool parse_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out);
// The same for a method of class `owner`: its errors name "Owner.display"
// (a display that already starts with "Owner." is shown as written).
bool parse_method_fastcall(const Signature& sig, PyTypeObject* owner, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, PyObject** out);

// The argument array of `sig`: exactly its slots (one when it takes none).
template <const Signature& Sig>
using ArgSlots = PyObject* [Sig.count > 0 ? Sig.count : 1];

}  // namespace kestrune::py
