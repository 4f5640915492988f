/*
 * Gives Python access to a request's outcome. A handle keeps the shared state, a converter and two
 * parameters; read looks at the state and, once a Message is there, runs the converter, which
 * decodes it and builds Python objects or raises the decoder's error. The outcome stays in the
 * state, so reading again converts afresh.
 */
#include "hmi/handle.hpp"
#include "py/duration.hpp"

#include "hmi/decode.hpp"
#include "hmi/errors_py.hpp"
#include "py/convert.hpp"

namespace kestrune::hmi {

namespace {


// A Python list of the decoded values, all or nothing.
template <class T, class Item>
PyObject* list_of(const HmiResult<std::vector<T>>& r, Item&& item) {
  if (!r) return hmi_error_to_py(r.error());
  py::Ref list = py::Ref::steal(PyList_New(0));
  if (!list) return nullptr;
  for (const T& v : r.value()) {
    py::Ref o = py::Ref::steal(item(v));
    // PyList_Append takes its own reference, so the Ref releases the one from item. On failure the
    // list's Ref frees the partial list.
    if (!o || PyList_Append(list.get(), o.get()) < 0) return nullptr;
  }
  return list.release();
}

}  // namespace

PyObject* HmiHandleTraits::read(const Value& v) {
  // Null until the request has ended, so an early read raises instead of waiting.
  const HmiOutcome* o = v.state->get();
  if (!o) return hmi_error_to_py(HmiError::of(HmiErrorKind::NotFulfilled));
  // The stored error is copied rather than moved out, because a later read must find it again.
  if (const auto* e = std::get_if<HmiError>(o)) return hmi_error_to_py(e->copy());
  return v.converter(std::get<Message>(*o), v.first, v.second);
}

PyObject* HmiHandleTraits::raise_timeout() { return hmi_error_to_py(HmiError::of(HmiErrorKind::Timeout)); }

bool HmiHandleTraits::timeout_deadline(PyObject* o, std::optional<time_util::Deadline>& out) {
  double secs = 0;
  if (!py::arg(o, "timeout_secs", secs)) return false;
  runtime::Duration d;
  if (!py::to_duration_checked(secs, d)) return false;
  // The time counts from this call, not from when the request was sent.
  out = time_util::deadline_after(d.saturated());
  return true;
}

PyObject* hmi_handle_into_py(StatePtr state, Converter converter, std::uint16_t first, std::uint16_t second) {
  return py::wrap<HmiHandleClass>(HmiHandleValue{std::move(state), converter, first, second});
}

PyObject* unit_result_to_py(const Message&, std::uint16_t, std::uint16_t) { Py_RETURN_NONE; }

PyObject* convert_words(const Message& m, std::uint16_t first, std::uint16_t count) {
  return list_of(decode_words(m, first, count), [](std::int16_t w) { return PyLong_FromLong(w); });
}

PyObject* convert_word(const Message& m, std::uint16_t first, std::uint16_t second) {
  const auto r = decode_word(m, first, second);
  if (!r) return hmi_error_to_py(r.error());
  return PyLong_FromLong(r.value());
}

PyObject* convert_bits(const Message& m, std::uint16_t first, std::uint16_t count) {
  return list_of(decode_bits(m, first, count), [](bool b) { return PyBool_FromLong(b); });
}

PyObject* convert_bit(const Message& m, std::uint16_t first, std::uint16_t second) {
  const auto r = decode_bit(m, first, second);
  if (!r) return hmi_error_to_py(r.error());
  return PyBool_FromLong(r.value());
}

}  // namespace kestrune::hmi
