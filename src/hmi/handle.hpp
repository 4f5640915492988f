// HmiHandle: the Python view of one HMI request in flight.  It shares the
// request's completion state with the runner and turns the stored response
// into a Python value only when asked, with the converter its builder
// attached, on the asking thread.
#pragma once

#include <cstdint>
#include <optional>

#include "hmi/thread.hpp"
#include "py/handle.hpp"
#include "runtime/duration.hpp"

namespace kestrune::hmi {

// (response, first parameter, second parameter) -> new Python object, or
// nullptr with an exception.  May run any number of times on one response.
using Converter = PyObject* (*)(const Message&, std::uint16_t, std::uint16_t);

struct HmiHandleValue {
  StatePtr state;
  Converter converter = nullptr;
  std::uint16_t first = 0;
  std::uint16_t second = 0;
};

struct HmiHandleTraits {
  using Value = HmiHandleValue;
  static constexpr const char* name = "HmiHandle";
  static constexpr const char* doc = "";
  static constexpr std::int64_t wait_bound_secs = 100000;
  static constexpr py::Type result = py::text_type("_T_co");  // what the request's converter gives
  static constexpr const char* summary = "A request sent to the HMI: its result once the controller answers.";
  static constexpr const char* raises_unset =
      "Exception: \"Response has not been fulfilled yet\" while the result is not in.";
  static constexpr const char* raises_timeout = "TimeoutError: \"Timeout\" when the result is not in by then.";
  static constexpr const char* raises_failed =
      "Exception: the driver's error, its text alone (\"Not connected\", say).\n"
      "OSError: \"I/O Error: \" and the system's text: a socket failure.";
  static const detail::CellCore& cell(const Value& v) noexcept { return *v.state; }
  static PyObject* read(const Value& v);
  static PyObject* raise_timeout();
  // A negative, NaN or huge `timeout_secs` is refused rather than unbounded.
  static bool timeout_deadline(PyObject* o, std::optional<time_util::Deadline>& out);
  static constexpr const py::Type& timeout_type = py::kDurationSecsType;
};
using HmiHandleClass = py::HandleClass<HmiHandleTraits>;

// A new HmiHandle (new reference) holding the four values; nullptr with the
// interpreter's error (the state is released then).
PyObject* hmi_handle_into_py(StatePtr state, Converter converter, std::uint16_t first, std::uint16_t second);

// The result converters.  unit_result_to_py ignores the response; the others
// run their decoder of hmi/decode.hpp and raise its MalformedResponse.
PyObject* unit_result_to_py(const Message& m, std::uint16_t first, std::uint16_t second);
PyObject* convert_words(const Message& m, std::uint16_t first, std::uint16_t count);
PyObject* convert_word(const Message& m, std::uint16_t first, std::uint16_t second);
PyObject* convert_bits(const Message& m, std::uint16_t first, std::uint16_t count);
PyObject* convert_bit(const Message& m, std::uint16_t first, std::uint16_t second);

// What the stubs show for a request that gives nothing but its end (a write, a command).
inline constexpr py::Type kDoneHandleType = py::text_type("HmiHandle[None]");

// A count of values to read, as the stubs tell its result by it: a literal 1
// gives one value, a literal from 2 up to the longest ASG array (the alias
// _ListCount) a list, and any other int, one known only at run time, either.
inline constexpr py::Type kOneCountType = py::text_type("Literal[1]");
inline constexpr py::Type kListCountType = py::text_type("_ListCount");

}  // namespace kestrune::hmi
