// OS error helpers shared by the platform layer and the drivers.
#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace kestrune::platform {

inline std::error_code os_error(int err) noexcept { return {err, std::system_category()}; }

// errno of the call that just failed.
inline std::error_code last_os_error() noexcept { return os_error(errno); }

// "<strerror text> (os error N)", the form every log line uses for OS errors.
std::string os_error_text(int err);

// As above for system/generic codes; other categories give their message.
std::string error_text(const std::error_code& ec);

// Errors from getaddrinfo (EAI_* values); EAI_SYSTEM is reported as errno.
const std::error_category& resolver_category() noexcept;

}  // namespace kestrune::platform
