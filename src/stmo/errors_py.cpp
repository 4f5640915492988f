/*
 * Sets the Python exception that matches a driver error's kind and returns null, so a caller can
 * raise and return in one statement.
 */
#include "stmo/errors_py.hpp"

#include <string>

#include "py/os_error.hpp"

namespace kestrune::stmo {

std::nullptr_t raise_stmo_error(const StmoError& e) {
  try {
    switch (e.kind) {
      case StmoErrorKind::Timeout:
        PyErr_SetString(PyExc_TimeoutError, "Timeout");
        return nullptr;
      case StmoErrorKind::Io:
        return py::raise_plain_os_error(e.display());
      default: {
        const std::string text = "StreamMotionError: " + e.display();
        PyErr_SetString(PyExc_Exception, text.c_str());
        return nullptr;
      }
    }
  } catch (const std::exception&) {
    // Building the text can throw; the caller still gets null with a Python exception set.
    PyErr_NoMemory();
    return nullptr;
  }
}

}  // namespace kestrune::stmo
