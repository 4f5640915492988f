/*
 * Matches call arguments to a Signature's parameter slots and renders the signature's
 * documentation text. Both calling conventions take the same path: clear the slots, copy the
 * positional arguments, put each keyword through place_keyword, then let finish look for what is
 * missing. Each failing step sets a TypeError and returns false, and a Shown made for the call
 * supplies the callable's name. The texts for method tables come from the same Signature and go
 * into a store that lasts as long as the process.
 */
#include "py/args.hpp"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace kestrune::py {

namespace {

// The name the errors show; built only on the error path.
class Shown {
 public:
  Shown(const Signature& sig, PyTypeObject* owner) : sig_(sig), owner_(owner) {}
  // The pointer is good only while this object lives. The owner's text is built on the first call
  // and reused after that.
  const char* c_str() {
    if (!owner_) return sig_.display;
    if (text_.empty()) {
      text_ = sig_.display;
      Ref name = Ref::steal(PyType_GetName(owner_));
      const char* n = name ? PyUnicode_AsUTF8(name.get()) : nullptr;
      if (!n) {
        // A class name that can't be read must not replace the error being reported, so the plain
        // display is shown instead.
        PyErr_Clear();
      } else {
        const std::string prefix = std::string(n) + '.';
        if (!text_.starts_with(prefix)) text_.insert(0, prefix);
      }
    }
    return text_.c_str();
  }

 private:
  const Signature& sig_;
  PyTypeObject* owner_;
  std::string text_;
};

// One name gives 'a', two give 'a' and 'b', three give 'a', 'b', and 'c'.
std::string quoted_list(const std::vector<const char*>& names) {
  std::string s;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += (i + 1 == names.size()) ? (names.size() == 2 ? " and " : ", and ") : ", ";
    s += '\'';
    s += names[i];
    s += '\'';
  }
  return s;
}

// Index of the parameter called `key`, or -1. A key that has no UTF-8 form is -1 too, with its
// exception cleared so that the caller can raise its own.
int find_param(const Signature& sig, PyObject* key) {
  Py_ssize_t n = 0;
  const char* k = PyUnicode_AsUTF8AndSize(key, &n);
  if (!k) {
    PyErr_Clear();
    return -1;
  }
  for (int i = 0; i < sig.count; ++i) {
    // Comparing lengths first keeps memcmp inside the name and stops a key with an embedded NUL
    // from matching just its beginning.
    if (std::strlen(sig.names[i]) == static_cast<std::size_t>(n) && std::memcmp(sig.names[i], k, n) == 0) return i;
  }
  return -1;
}

// Returns false in every case, so a parser can return the call directly. With 1 required of 3 and
// 4 given it says "takes from 1 to 3 positional arguments but 4 were given".
bool too_many(const Signature& sig, Shown& shown, Py_ssize_t given) {
  const char* verb = given == 1 ? "was" : "were";
  if (sig.required == sig.count) {
    PyErr_Format(PyExc_TypeError, "%s takes %d positional arguments but %zd %s given", shown.c_str(), sig.count,
                 given, verb);
  } else {
    PyErr_Format(PyExc_TypeError, "%s takes from %d to %d positional arguments but %zd %s given", shown.c_str(),
                 sig.required, sig.count, given, verb);
  }
  return false;
}

// Shared second half: keyword values already placed, check the rest.
bool finish(const Signature& sig, Shown& shown, PyObject** out, std::vector<const char*>& posonly_kw) {
  // This check goes before the one for missing arguments: a positional-only name given by keyword
  // leaves its slot empty and would otherwise be reported as missing.
  if (!posonly_kw.empty()) {
    std::string names;
    for (std::size_t i = 0; i < posonly_kw.size(); ++i) {
      if (i) names += ", ";
      names += posonly_kw[i];
    }
    PyErr_Format(PyExc_TypeError, "%s got some positional-only arguments passed as keyword arguments: %s",
                 shown.c_str(), names.c_str());
    return false;
  }
  std::vector<const char*> missing;
  // Optional slots are not looked at; they stay nullptr and the caller applies the default.
  for (int i = 0; i < sig.required; ++i) {
    if (!out[i]) missing.push_back(sig.names[i]);
  }
  if (!missing.empty()) {
    std::string list = quoted_list(missing);
    PyErr_Format(PyExc_TypeError, "%s missing %zu required positional %s: %s", shown.c_str(), missing.size(),
                 missing.size() == 1 ? "argument" : "arguments", list.c_str());
    return false;
  }
  return true;
}

bool place_keyword(const Signature& sig, Shown& shown, PyObject* key, PyObject* value, PyObject** out,
                   std::vector<const char*>& posonly_kw) {
  int i = find_param(sig, key);
  if (i < 0) {
    PyErr_Format(PyExc_TypeError, "%s got an unexpected keyword argument '%U'", shown.c_str(), key);
    return false;
  }
  // Not a failure yet: the names are collected so that finish can list them all in one error.
  if (i < sig.positional_only) {
    posonly_kw.push_back(sig.names[i]);
    return true;
  }
  // A filled slot means the parameter already has a value, usually a positional one. This works
  // only because the parsers clear the slots first.
  if (out[i]) {
    PyErr_Format(PyExc_TypeError, "%s got multiple values for argument '%s'", shown.c_str(), sig.names[i]);
    return false;
  }
  out[i] = value;
  return true;
}

// Texts that must outlive every method table: kept, never freed (the
// interpreter may read a doc while the process exits).
const char* kept(std::string text) {
  static std::mutex mu;
  // A deque doesn't move its elements when it grows at the end, so pointers handed out earlier
  // stay valid; a vector could move short strings along with their characters.
  static auto* texts = new std::deque<std::string>;
  std::lock_guard<std::mutex> lock(mu);
  return texts->emplace_back(std::move(text)).c_str();
}

// The display without its parentheses and, unless it is a constructor, its class.
std::string_view shown_name(const Signature& sig) {
  std::string_view d = sig.display;
  if (d.ends_with("()")) d.remove_suffix(2);
  // Tested before the split at the last dot, which would give "__new__" instead of the class. The
  // suffix is 8 characters long.
  if (d.ends_with(".__new__")) return d.substr(0, d.size() - 8);
  const std::size_t dot = d.rfind('.');
  return dot == std::string_view::npos ? d : d.substr(dot + 1);
}

}  // namespace

const char* text_signature_doc(std::string_view name, std::string_view params, const char* doc) {
  std::string text(name);
  text += '(';
  text += params;
  text += ")\n--\n\n";
  text += doc;
  return kept(std::move(text));
}

// For a method with names a, b, c, one required, defaults "1" and "None" and one positional-only,
// the parameters become "$self, a, /, b=1, c=None".
const char* signature_doc(const Signature& sig, Receiver receiver, const char* doc) {
  std::string params = receiver == Receiver::Self ? "$self" : "";
  for (int i = 0; i < sig.count; ++i) {
    if (!params.empty()) params += ", ";
    params += sig.names[i];
    if (i >= sig.required && sig.defaults) {
      params += '=';
      // `defaults` starts at the first optional parameter, hence the offset.
      params += sig.defaults[i - sig.required];
    }
    if (i + 1 == sig.positional_only) params += ", /";
  }
  return text_signature_doc(shown_name(sig), params, doc);
}

// The copy supplies the terminating NUL: the view of "send" in "send()" ends before the
// parentheses.
const char* signature_name(const Signature& sig) { return kept(std::string(shown_name(sig))); }

bool parse_args(const Signature& sig, PyObject* args, PyObject* kwargs, PyObject** out) {
  return guarded<int>([&]() -> int {
           Shown shown(sig, nullptr);
           for (int i = 0; i < sig.count; ++i) out[i] = nullptr;
           Py_ssize_t n = args ? PyTuple_GET_SIZE(args) : 0;
           // Checked before the copy, which would otherwise write past the caller's sig.count
           // slots.
           if (n > sig.count) return too_many(sig, shown, n);
           for (Py_ssize_t i = 0; i < n; ++i) out[i] = PyTuple_GET_ITEM(args, i);
           std::vector<const char*> posonly_kw;
           if (kwargs) {
             PyObject* key;
             PyObject* value;
             Py_ssize_t pos = 0;
             while (PyDict_Next(kwargs, &pos, &key, &value)) {
               if (!place_keyword(sig, shown, key, value, out, posonly_kw)) return false;
             }
           }
           // The lambda's bool becomes 1 or 0, and only a positive result counts as success.
           return finish(sig, shown, out, posonly_kw);
         }) > 0;
}

bool parse_method_fastcall(const Signature& sig, PyTypeObject* owner, PyObject* const* args, Py_ssize_t nargs,
                           PyObject* kwnames, PyObject** out) {
  return guarded<int>([&]() -> int {
           Shown shown(sig, owner);
           for (int i = 0; i < sig.count; ++i) out[i] = nullptr;
           // `nargs` may carry the vectorcall offset flag in its top bit, so everything below must
           // use `n`.
           Py_ssize_t n = PyVectorcall_NARGS(nargs);
           if (n > sig.count) return too_many(sig, shown, n);
           for (Py_ssize_t i = 0; i < n; ++i) out[i] = args[i];
           std::vector<const char*> posonly_kw;
           if (kwnames) {
             Py_ssize_t nk = PyTuple_GET_SIZE(kwnames);
             for (Py_ssize_t k = 0; k < nk; ++k) {
               // Keyword values follow the positional ones in `args`: for f(1, 2, c=3), n is 2 and
               // the value of c is args[2].
               if (!place_keyword(sig, shown, PyTuple_GET_ITEM(kwnames, k), args[n + k], out, posonly_kw))
                 return false;
             }
           }
           return finish(sig, shown, out, posonly_kw);
         }) > 0;
}

bool parse_fastcall(const Signature& sig, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    PyObject** out) {
  return parse_method_fastcall(sig, nullptr, args, nargs, kwnames, out);
}

}  // namespace kestrune::py
