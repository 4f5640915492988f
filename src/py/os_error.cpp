/*
 * Turns C++ error codes and texts into a pending Python OSError. Codes that carry an errno get the
 * two-argument form, others fall back to the one-argument form. The functions return nullptr, so a
 * caller can raise and return in one statement.
 */
#include "py/os_error.hpp"

#include <string>

#include "platform/error.hpp"

namespace kestrune::py {

namespace {

// In both categories the value is used as an errno; in another category the number would mean
// something else.
bool has_errno(const std::error_code& ec) noexcept {
  return ec.category() == std::system_category() || ec.category() == std::generic_category();
}

// Strict UTF-8 would turn an odd OS message into a UnicodeDecodeError in
// place of the OSError.
PyObject* text_object(std::string_view text) {
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

}  // namespace

std::nullptr_t raise_os_error(const std::error_code& ec) {
  if (!has_errno(ec)) return raise_plain_os_error(ec);
  try {
    Ref text = Ref::steal(text_object(platform::error_text(ec)));
    if (!text) return nullptr;
    Ref args = Ref::steal(Py_BuildValue("(iO)", ec.value(), text.get()));
    if (!args) return nullptr;
    // OSError.__new__ picks the subclass from the errno.
    Ref exc = Ref::steal(PyObject_Call(PyExc_OSError, args.get(), nullptr));
    if (!exc) return nullptr;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.get())), exc.get());
  } catch (const std::exception&) {
    // A C++ exception must not cross into Python's C code, so it becomes a MemoryError.
    PyErr_NoMemory();
  }
  return nullptr;
}

std::nullptr_t raise_plain_os_error(const std::error_code& ec) {
  try {
    return raise_plain_os_error(platform::error_text(ec));
  } catch (const std::exception&) {
    PyErr_NoMemory();
  }
  return nullptr;
}

std::nullptr_t raise_plain_os_error(std::string_view text) {
  Ref t = Ref::steal(text_object(text));
  // If decoding failed, its own exception stays set instead.
  if (t) PyErr_SetObject(PyExc_OSError, t.get());
  return nullptr;
}

}  // namespace kestrune::py
