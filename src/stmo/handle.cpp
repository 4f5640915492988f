/*
 * Fills in what the generic Python handle class needs to know about motion batches: how a finished
 * handle reads, how its timeout argument is parsed and what it raises. The traits work on the
 * shared completion state, and every failure goes through `raise_stmo_error`, which gives the null
 * to return.
 */
#include "stmo/handle.hpp"
#include "py/duration.hpp"

#include "base/float_util.hpp"
#include "py/convert.hpp"
#include "stmo/errors_py.hpp"

namespace kestrune::stmo {

namespace {

PyObject* handle_seqs(PyObject* self, void*) {
  return py::guarded<PyObject*>([&] { return py::list_of(StmoHandleClass::value(self)->seqs()); });
}

}  // namespace

const PyGetSetDef StmoHandleTraits::getset[] = {
    {"seqs", &handle_seqs, &py::set_read_only,
     "The sequence numbers its commands went out under, in the order sent. Empty\n"
     "until the handle is done: then all of them once it is set, or those that\n"
     "went out before the batch was dropped.",
     const_cast<char*>("seqs")},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyObject* StmoHandleTraits::read(const Value& v) {
  if (v->is_set()) Py_RETURN_NONE;
  // An empty `failure()` means either sent or still pending, so the set case has to be ruled out
  // first.
  if (const auto why = v->failure()) return raise_stmo_error(StmoError::of(*why));
  return raise_stmo_error(StmoError::of(StmoErrorKind::NotFulfilled));
}

PyObject* StmoHandleTraits::raise_timeout() { return raise_stmo_error(StmoError::of(StmoErrorKind::Timeout)); }

bool StmoHandleTraits::timeout_deadline(PyObject* o, std::optional<time_util::Deadline>& out) {
  runtime::Duration d;
  if (!timeout_arg(o, 10.0, false, d)) return false;
  // An omitted timeout becomes a deadline ten seconds from now.
  out = time_util::deadline_after(d.saturated());
  return true;
}

PyObject* StmoHandleTraits::str(const Value& v) {
  return PyUnicode_FromString(v->is_set() ? "StmoHandle(fulfilled=true)" : "StmoHandle(fulfilled=false)");
}

PyObject* stmo_handle_into_py(StmoHandlePtr state) { return py::wrap<StmoHandleClass>(std::move(state)); }

bool timeout_arg(PyObject* o, double fallback, bool single, runtime::Duration& out, double* secs_out) {
  double secs = fallback;
  if (!py::arg_or(o, "timeout_secs", secs)) return false;
  // Rounding comes before both outputs, so `secs_out` and the duration agree: 0.1 becomes about
  // 0.1000000015 in each.
  if (single) secs = static_cast<double>(narrow_f32(secs));
  if (secs_out != nullptr) *secs_out = secs;
  return py::to_duration_checked(secs, out);
}

}  // namespace kestrune::stmo
