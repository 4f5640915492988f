// Small blocking-socket core for the drivers: connect with a timeout, bind,
// and the per-socket options they set.  All errors are errno values in
// std::system_category(), except name resolution failures (resolver_category).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "platform/fd.hpp"
#include "platform/result.hpp"

namespace kestrune::platform {

// Connects to the first address of `host` that accepts within the overall
// `timeout`; the socket is returned in blocking mode.  A connect still
// pending at the deadline gives ETIMEDOUT.
Result<Fd> tcp_connect(std::string_view host, std::uint16_t port, std::chrono::nanoseconds timeout);

// Listening TCP socket (SO_REUSEADDR); port 0 picks a free port.
Result<Fd> tcp_listen(std::string_view host, std::uint16_t port, int backlog);

// Bound UDP socket; port 0 picks a free port.  An empty host binds all
// IPv4/IPv6 addresses the resolver offers first.
Result<Fd> udp_bind(std::string_view host, std::uint16_t port);

std::error_code set_nonblocking(int fd, bool on) noexcept;
std::error_code set_nodelay(int fd, bool on) noexcept;

// SO_SNDTIMEO / SO_RCVTIMEO.  Zero removes the timeout; a positive value is
// rounded up to whole microseconds (a sub-microsecond timeout must not turn
// into "none"); a negative one is EINVAL.
std::error_code set_send_timeout(int fd, std::chrono::nanoseconds timeout) noexcept;
std::error_code set_recv_timeout(int fd, std::chrono::nanoseconds timeout) noexcept;

// Port the socket is bound to.
Result<std::uint16_t> local_port(int fd) noexcept;

}  // namespace kestrune::platform
