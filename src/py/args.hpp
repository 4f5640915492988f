// One argument parser for every function, method and constructor.
#pragma once

#include <string_view>

#include "py/core.hpp"

namespace kestrune::py {

// The parsers fill caller arrays of at most this many slots.
inline constexpr int kMaxParams = 16;

// Neither constexpr nor defined: reaching one while building a signature
// stops the compile of a constexpr signature and the link of any other.
void signature_has_more_than_16_parameters();
void signature_counts_out_of_order();

// A method's display is "name()": the parser shows it as "Class.name()",
// Class being the class whose method table holds it (see fast_method).  The
// one declaration also gives the callable's name and text signature
// (signature_doc), so what Python shows can't drift from what it parses.
struct Signature {
  const char* display;        // "ThreadConfig.__new__()", "set_log_level()" or a method's "send()"
  const char* const* names;   // parameter names in order
  int count;                  // number of parameters
  int required;               // the first `required` have no default
  // What the text signature shows for each optional parameter, in order
  // ("None", "2.0"); nullptr for a signature that only parses.
  const char* const* defaults = nullptr;
  int positional_only = 0;    // leading parameters that can't be given by keyword
  // For the stubs only: the type of each parameter, in order, and how many
  // trailing ones a stub shows keyword-only.  The parser reads neither: only
  // the typed forms of a callable that parses its own arguments have the latter.
  const Type* const* types = nullptr;
  int keyword_only = 0;

  // Signatures are constexpr, so the bounds are checked where each is written.
  constexpr Signature(const char* display, const char* const* names, int count, int required,
                      const char* const* defaults = nullptr, int positional_only = 0,
                      const Type* const* types = nullptr, int keyword_only = 0)
      : display(display),
        names(names),
        count(count),
        required(required),
        defaults(defaults),
        positional_only(positional_only),
        types(types),
        keyword_only(keyword_only) {
    if (count > kMaxParams) signature_has_more_than_16_parameters();
    if (count < 0 || required < 0 || required > count || positional_only < 0 || keyword_only < 0 ||
        positional_only + keyword_only > count)
      signature_counts_out_of_order();
  }
};

// What comes before the parameters in a text signature.
enum class Receiver : unsigned char {
  None,  // a function, a static method or a constructor
  Self,  // "$self": a method
};

// The doc CPython reads a text signature from: "name($self, a, b=1)\n--\n\n"
// followed by `doc`.  The name is the display's last part ("send" for
// "send()", "from_pose" for "MotionCommandPacket.from_pose()"), or the class
// for a constructor ("ThreadConfig" for "ThreadConfig.__new__()").  The text
// lives as long as the process, as method tables need.
const char* signature_doc(const Signature& sig, Receiver receiver, const char* doc = "");
// The same for a callable that parses its own arguments: `params` as shown
// ("$self, *args, **kwargs").
const char* text_signature_doc(std::string_view name, std::string_view params, const char* doc = "");
// The name from the display ("send" for "send()"), for a method table entry.
const char* signature_name(const Signature& sig);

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
