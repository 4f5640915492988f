// RmiHandle and RmiHandleQueue: the Python side of a request's completion state.
#pragma once

#include <deque>
#include <optional>

#include "base/time_util.hpp"
#include "py/handle.hpp"
#include "rmi/thread.hpp"

namespace kestrune::rmi {

struct HandleEntry {
  const char* name = "";
  StatePtr state;
  std::uint32_t sequence = 0;
};

struct RmiHandleValue {
  HandleEntry entry;
  py::Ref response_class;
};

// The handle converts with the response class's `from_response_packet`.
// What the waits of a handle and of a handle queue raise, for the stubs: the
// driver's errors reach Python as RuntimeError, its time-out too.
inline constexpr const char* kRaisesUnset =
    "RuntimeError: \"Response has not been fulfilled yet\" while the response is not in.";
inline constexpr const char* kRaisesTimeout =
    "RuntimeError: \"Operation timed out\" when the response is not in by then (not TimeoutError).";
inline constexpr const char* kRaisesFailed =
    "RuntimeError: the controller's error (\"Fanuc returned error#: ...\"), a system fault, or an answer that "
    "does not fit.\n"
    "ConnectionError: \"Fanuc appears to be disconnected\": the connection is gone.\n"
    "UnicodeDecodeError: an answer that is not UTF-8.\n"
    "OSError: a socket failure.";

struct RmiHandleTraits {
  using Value = RmiHandleValue;
  static constexpr const char* name = "RmiHandle";
  static constexpr const char* doc = "";
  static constexpr std::int64_t wait_bound_secs = 100000;
  static constexpr py::Type result = py::text_type("_T_co");  // the response class the handle was sent for
  static constexpr const char* summary = "A request sent to the controller: its response once the controller answers.";
  static constexpr const char* raises_unset = kRaisesUnset;
  static constexpr const char* raises_timeout = kRaisesTimeout;
  static constexpr const char* raises_failed = kRaisesFailed;
  static const detail::CellCore& cell(const Value& v) noexcept { return *v.entry.state; }
  static PyObject* read(const Value& v);
  static PyObject* raise_timeout();
};
using RmiHandleClass = py::HandleClass<RmiHandleTraits>;

struct RmiHandleQueueValue {
  std::deque<HandleEntry> entries;
  py::Ref response_class;
};

KESTRUNE_CLASS(RmiHandleQueueClass, RmiHandleQueueValue)

// A new RmiHandle (new reference) bound to `cls`.
PyObject* make_handle(HandleEntry entry, PyObject* cls);


}  // namespace kestrune::rmi
