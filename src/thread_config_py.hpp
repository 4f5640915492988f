// ThreadConfig as seen from Python, and the extractor of `thread_config` arguments.
#pragma once

#include <optional>

#include "py/convert.hpp"
#include "runtime/thread_util.hpp"

namespace kestrune {

struct ThreadConfigClass {
  using Value = ThreadConfig;
  static constexpr bool frozen = false;
  static const py::ClassSpec& spec();
};

// Absent or None: no configuration; a ThreadConfig: a copy; else TypeError
// with the note naming `thread_config`.
bool extract_thread_config(PyObject* o, std::optional<ThreadConfig>& out);

}  // namespace kestrune

namespace kestrune::py {
template <>
struct ClassOf<ThreadConfig> {
  using type = ThreadConfigClass;
};
}  // namespace kestrune::py
