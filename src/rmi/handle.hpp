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
struct RmiHandleTraits {
  using Value = RmiHandleValue;
  static constexpr const char* name = "RmiHandle";
  static constexpr const char* doc = "";
  static constexpr std::int64_t wait_bound_secs = 100000;
  static constexpr py::Type result = py::text_type("_T_co");  // the response class the handle was sent for
  static constexpr const char* summary = "A request sent to the controller: its response once the controller answers.";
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
