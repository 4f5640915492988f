// ThreadConfig as seen from Python, and the extractor of `thread_config` arguments.
#pragma once

#include <optional>

#include "py/bind.hpp"
#include "runtime/thread_util.hpp"

namespace kestrune {

KESTRUNE_CLASS(ThreadConfigClass, ThreadConfig)

// Absent or None: no configuration; a ThreadConfig: a copy; else TypeError
// with the note naming `thread_config`.
bool extract_thread_config(PyObject* o, std::optional<ThreadConfig>& out);

}  // namespace kestrune

namespace kestrune::py {
KESTRUNE_CLASS_OF(ThreadConfig, ThreadConfigClass)
}  // namespace kestrune::py
