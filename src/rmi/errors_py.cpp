/*
 * Turns an RmiError into a pending Python exception: bad UTF-8 becomes UnicodeDecodeError, I/O
 * failures OSError, a lost connection ConnectionError, and the remaining kinds RuntimeError with
 * their display text.
 */
#include "rmi/errors_py.hpp"

#include <string>

#include "py/os_error.hpp"

namespace kestrune::rmi {

std::nullptr_t raise_rmi_error(const RmiError& e) {
  try {
    switch (e.kind) {
      case RmiErrorKind::StringParse: {
        const std::size_t start = e.code;
        // A zero length means the sequence was cut off, so the range runs to the end: with 5 bytes
        // and start 3, length 0 gives 3 to 5 and length 1 gives 3 to 4.
        const std::size_t end = e.len == 0 ? e.text.size() : start + e.len;
        const std::string reason = e.display();
        PyObject* exc = PyUnicodeDecodeError_Create("utf-8", e.text.data(), static_cast<Py_ssize_t>(e.text.size()),
                                                    static_cast<Py_ssize_t>(start), static_cast<Py_ssize_t>(end),
                                                    reason.c_str());
        if (exc) {
          PyErr_SetObject(PyExc_UnicodeDecodeError, exc);
          Py_DECREF(exc);
        }
        return nullptr;
      }
      case RmiErrorKind::Io: return py::raise_plain_os_error(e.io_text());
      case RmiErrorKind::Disconnected: PyErr_SetString(PyExc_ConnectionError, "Fanuc appears to be disconnected"); return nullptr;
      default: PyErr_SetString(PyExc_RuntimeError, e.display().c_str()); return nullptr;
    }
  } catch (const std::exception&) {
    PyErr_NoMemory();
  }
  return nullptr;
}

std::nullptr_t raise_structure(const char* text) {
  return raise_rmi_error(RmiError::of(RmiErrorKind::PacketStructure, text));
}

}  // namespace kestrune::rmi
