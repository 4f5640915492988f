// An HmiError as the Python exception every HMI call raises.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

#include "hmi/errors.hpp"

namespace kestrune::hmi {

// Timeout -> TimeoutError "Timeout"; Io -> OSError itself (never a
// subclass) "I/O Error: ..."; every other kind -> Exception with the kind's
// text.  Always returns nullptr.
std::nullptr_t hmi_error_to_py(const HmiError& e);

}  // namespace kestrune::hmi
