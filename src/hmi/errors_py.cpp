/*
 * Maps an HmiError to a pending Python exception and returns nullptr, so a caller can return the
 * result directly.
 */
#include "hmi/errors_py.hpp"

#include <string>

#include "py/os_error.hpp"

namespace kestrune::hmi {

std::nullptr_t hmi_error_to_py(const HmiError& e) {
  // Building the display text allocates and may throw; a C++ exception must not travel into the
  // interpreter's C code.
  try {
    switch (e.kind) {
      case HmiErrorKind::Timeout:
        PyErr_SetString(PyExc_TimeoutError, "Timeout");
        return nullptr;
      case HmiErrorKind::Io:
        return py::raise_plain_os_error(e.display());
      default: {
        const std::string text = e.display();
        PyErr_SetString(PyExc_Exception, text.c_str());
        return nullptr;
      }
    }
  } catch (const std::exception&) {
    PyErr_NoMemory();
    return nullptr;
  }
}

}  // namespace kestrune::hmi
