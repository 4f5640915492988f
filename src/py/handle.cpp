#include "py/handle.hpp"

namespace kestrune::py {

namespace {

constexpr auto kSignalSlice = std::chrono::milliseconds(100);

PyObject* class_getitem(PyObject* cls, PyObject* key) { return Py_GenericAlias(cls, key); }

}  // namespace

PyMethodDef class_getitem_def() {
  return {"__class_getitem__", &class_getitem, METH_O | METH_CLASS,
          text_signature_doc("__class_getitem__", "$cls, key")};
}

int wait_cell(const detail::CellCore& cell, std::optional<time_util::Deadline> deadline) {
  if (cell.is_set()) return 1;
  // The cell's own spin window (IoLink::arm_spin) comes first inside wait_until.
  for (;;) {
    const auto slice_end = time_util::MonoClock::now() + kSignalSlice;
    const auto until = deadline && *deadline < slice_end ? *deadline : slice_end;
    if (detached([&] { return cell.wait_until(until); })) return 1;
    if (deadline && time_util::expired(*deadline)) return cell.is_set() ? 1 : 0;
    // Only the main thread runs handlers; elsewhere this is a cheap no-op.
    if (PyErr_CheckSignals() < 0) return -1;
  }
}

}  // namespace kestrune::py
