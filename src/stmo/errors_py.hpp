// A Stream Motion error as the Python exception every method raises.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "stmo/errors.hpp"

namespace kestrune::stmo {

// Timeout -> TimeoutError "Timeout"; Io -> OSError itself (never a subclass)
// "I/O Error: ..."; every other kind -> Exception "StreamMotionError: ...".
// Always returns nullptr.
std::nullptr_t raise_stmo_error(const StmoError& e);

// What a call that needs the stream raises, as the stubs say it.
inline constexpr const char* kRaisesNotStarted =
    "Exception: \"StreamMotionError: Not connected\" before `connect`, \"StreamMotionError: Not started\" before "
    "`start`.";

}  // namespace kestrune::stmo
