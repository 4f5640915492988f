// OSError from platform error codes, in the two forms the module raises.
#pragma once

#include "py/core.hpp"

#include <cstddef>
#include <string_view>
#include <system_error>

namespace kestrune::py {

// OSError(errno, text) with text = platform::error_text(ec), built the way
// PyErr_SetFromErrno builds it: Python picks the errno's subclass
// (ConnectionRefusedError, TimeoutError, BlockingIOError, ...), e.errno and
// e.strerror are set, and str(e) is "[Errno 111] Connection refused (os error 111)".
// A code with no errno (a resolver failure) raises the plain form instead.
std::nullptr_t raise_os_error(const std::error_code& ec);

// OSError(text): exactly OSError, e.errno None, str(e) == text, as
// PyErr_SetString(PyExc_OSError, text) gives it.  The RMI driver's form:
// "Connection refused (os error 111)" for an OS error, or its own text.
std::nullptr_t raise_plain_os_error(const std::error_code& ec);
std::nullptr_t raise_plain_os_error(std::string_view text);

}  // namespace kestrune::py
