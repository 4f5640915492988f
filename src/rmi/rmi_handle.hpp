// RmiHandle and RmiHandleQueue: the Python side of a request's completion state.
#pragma once

#include <deque>
#include <optional>

#include "rmi/driver.hpp"
#include "runtime/time_util.hpp"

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

struct RmiHandleClass {
  using Value = RmiHandleValue;
  static constexpr bool frozen = true;
  static const py::ClassSpec& spec();
};

struct RmiHandleQueueValue {
  std::deque<HandleEntry> entries;
  py::Ref response_class;
};

struct RmiHandleQueueClass {
  using Value = RmiHandleQueueValue;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

// A new RmiHandle (new reference) bound to `cls`.
PyObject* make_handle(HandleEntry entry, PyObject* cls);

// Waits for the state detached from the interpreter, checking for signals
// every 100 ms.  nullopt deadline: no bound.  Returns 1 set, 0 timed out,
// -1 with a Python exception (a signal handler raised).
int wait_state(const RmiHandleState& s, std::optional<time_util::Deadline> deadline);

}  // namespace kestrune::rmi
