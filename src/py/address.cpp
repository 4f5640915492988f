/*
 * Turns a Python address argument into a SocketAddr: ip_address_arg prefers the object's packed
 * bytes and otherwise hands its str() to ip_text, and `out` is written only on success.
 */
#include "py/address.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace kestrune::py {

bool ip_text(PyObject* str, platform::SocketAddr& out) {
  Py_ssize_t n = 0;
  const char* t = PyUnicode_AsUTF8AndSize(str, &n);
  if (!t) return false;
  auto a = platform::SocketAddr::parse(std::string_view(t, static_cast<std::size_t>(n)));
  if (!a) return false;
  out = *a;
  return true;
}

bool ip_address_arg(PyObject* o, platform::SocketAddr& out) {
  PyObject* packed_raw = nullptr;
  // An attribute lookup that raises counts as no `packed` at all, so the text form still gets its
  // turn.
  if (PyObject_GetOptionalAttrString(o, "packed", &packed_raw) < 0) PyErr_Clear();
  Ref packed = Ref::steal(packed_raw);
  if (packed) {
    char* data = nullptr;
    Py_ssize_t n = 0;
    if (!PyBytes_Check(packed.get()) || PyBytes_AsStringAndSize(packed.get(), &data, &n) < 0 ||
        (n != 4 && n != 16)) {
      PyErr_Clear();
      PyErr_SetString(PyExc_ValueError, "invalid packed length");
      return false;
    }
    // The result is dereferenced unchecked, which relies on the length test above admitting only 4
    // or 16 bytes.
    out = *platform::SocketAddr::from_bytes(std::as_bytes(std::span(data, static_cast<std::size_t>(n))));
    return true;
  }
  Ref text = Ref::steal(PyObject_Str(o));
  if (!text) return false;
  if (!ip_text(text.get(), out)) {
    // Text that can't be read as UTF-8 has already raised its own error, which is kept.
    if (PyErr_Occurred()) return false;
    PyErr_SetString(PyExc_ValueError, "invalid IP address syntax");
    return false;
  }
  return true;
}

}  // namespace kestrune::py
