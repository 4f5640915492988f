#include "platform/socket.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <string>

#include "platform/error.hpp"
#include "runtime/time_util.hpp"

namespace kestrune::platform {

namespace {

struct AddrInfoFree {
  void operator()(addrinfo* ai) const noexcept { freeaddrinfo(ai); }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

Result<AddrList> resolve(std::string_view host, std::uint16_t port, int socktype, bool passive) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;
  hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
  const std::string node(host);
  const std::string service = std::to_string(port);
  addrinfo* out = nullptr;
  const int rc = getaddrinfo(node.empty() ? nullptr : node.c_str(), service.c_str(), &hints, &out);
  if (rc == EAI_SYSTEM) return last_os_error();
  if (rc != 0) return std::error_code(rc, resolver_category());
  return AddrList(out);
}

int poll_timeout_ms(std::chrono::nanoseconds left) noexcept {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// One non-blocking connect attempt bounded by the deadline.
Result<Fd> connect_one(const addrinfo& ai, time_util::Deadline deadline) {
  Fd fd(::socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol));
  if (!fd) return last_os_error();
  if (::connect(fd.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
    if (errno != EINPROGRESS) return last_os_error();
    for (;;) {
      const auto left = time_util::remaining(deadline);
      if (left <= std::chrono::nanoseconds::zero()) return os_error(ETIMEDOUT);
      pollfd p{fd.get(), POLLOUT, 0};
      const int n = ::poll(&p, 1, poll_timeout_ms(left));
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      if (n > 0) break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return last_os_error();
    if (err != 0) return os_error(err);
  }
  if (auto ec = set_nonblocking(fd.get(), false)) return ec;
  return fd;
}

Result<Fd> bind_first(std::string_view host, std::uint16_t port, int socktype, bool listen_too,
                      int backlog) {
  auto addrs = resolve(host, port, socktype, true);
  if (!addrs) return addrs.error();
  std::error_code last = os_error(EADDRNOTAVAIL);
  for (const addrinfo* ai = addrs.value().get(); ai != nullptr; ai = ai->ai_next) {
    Fd fd(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
    if (!fd) {
      last = last_os_error();
      continue;
    }
    if (listen_too) {
      const int one = 1;
      ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (::bind(fd.get(), ai->ai_addr, ai->ai_addrlen) != 0 ||
        (listen_too && ::listen(fd.get(), backlog) != 0)) {
      last = last_os_error();
      continue;
    }
    return fd;
  }
  return last;
}

std::error_code set_timeout(int fd, int opt, std::chrono::nanoseconds timeout) noexcept {
  if (timeout < std::chrono::nanoseconds::zero()) return os_error(EINVAL);
  const auto us = std::chrono::ceil<std::chrono::microseconds>(timeout).count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(us / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
  if (::setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv) != 0) return last_os_error();
  return {};
}

}  // namespace

Result<Fd> tcp_connect(std::string_view host, std::uint16_t port, std::chrono::nanoseconds timeout) {
  const time_util::Deadline deadline = time_util::deadline_after(timeout);
  auto addrs = resolve(host, port, SOCK_STREAM, false);
  if (!addrs) return addrs.error();
  std::error_code last = os_error(ETIMEDOUT);
  for (const addrinfo* ai = addrs.value().get(); ai != nullptr; ai = ai->ai_next) {
    auto fd = connect_one(*ai, deadline);
    if (fd) return std::move(fd).value();
    last = fd.error();
    if (last == std::errc::timed_out) break;  // the whole budget is spent
  }
  return last;
}

Result<Fd> tcp_listen(std::string_view host, std::uint16_t port, int backlog) {
  return bind_first(host, port, SOCK_STREAM, true, backlog);
}

Result<Fd> udp_bind(std::string_view host, std::uint16_t port) {
  return bind_first(host, port, SOCK_DGRAM, false, 0);
}

std::error_code set_nonblocking(int fd, bool on) noexcept {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return last_os_error();
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0) return last_os_error();
  return {};
}

std::error_code set_nodelay(int fd, bool on) noexcept {
  const int v = on ? 1 : 0;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0) return last_os_error();
  return {};
}

std::error_code set_send_timeout(int fd, std::chrono::nanoseconds timeout) noexcept {
  return set_timeout(fd, SO_SNDTIMEO, timeout);
}

std::error_code set_recv_timeout(int fd, std::chrono::nanoseconds timeout) noexcept {
  return set_timeout(fd, SO_RCVTIMEO, timeout);
}

Result<std::uint16_t> local_port(int fd) noexcept {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return last_os_error();
  if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
  if (ss.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
  return os_error(EAFNOSUPPORT);
}

}  // namespace kestrune::platform
