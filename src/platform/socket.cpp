/*
 * Thin wrappers over the Linux socket calls that return error codes instead of leaving errno to
 * the caller. Sockets are created close-on-exec and held in an Fd, so an early return closes them.
 * The transfer functions retry on EINTR and otherwise make a single call, so a short count is the
 * caller's to continue. A blocking connect is put together from tcp_connect_start, wait_ready and
 * connect_result, in that order; a caller with its own poller can use the first and last around
 * its own wait.
 */
#include "platform/socket.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/time_util.hpp"
#include "platform/error.hpp"

namespace kestrune::platform {

namespace {

// Rounding up keeps a remainder below 1 ms from becoming a zero timeout, which would spin until
// the deadline.
int poll_timeout_ms(std::chrono::nanoseconds left) noexcept {
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// On failure the error code is built before the local Fd is destroyed, so its close() cannot
// disturb the errno being reported.
Result<Fd> bind_socket(const SocketAddr& at, int socktype) {
  Fd fd(::socket(static_cast<int>(at.family()), socktype | SOCK_CLOEXEC, 0));
  if (!fd) return last_os_error();
  // Lets a restarted listener bind while old connections on the port are still in TIME_WAIT. It is
  // limited to streams because on Linux the option lets UDP sockets share a port.
  if (socktype == SOCK_STREAM) {
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  if (::bind(fd.get(), at.sockaddr_ptr(), at.sockaddr_len()) != 0) return last_os_error();
  return fd;
}

// MSG_DONTWAIT affects just the one call. Without it the descriptor's own mode decides, so a
// non-blocking socket still does not wait.
int flags_for(Wait wait) noexcept { return wait == Wait::Never ? MSG_DONTWAIT : 0; }

std::error_code set_timeout(int fd, int opt, std::chrono::nanoseconds timeout) noexcept {
  if (timeout < std::chrono::nanoseconds::zero()) return os_error(EINVAL);
  // Rounds up because a zero timeval means no timeout: 1 ns becomes 1 µs, while an explicit zero
  // does turn the timeout off. 1.5 s is stored as 1 s and 500000 µs.
  const auto us = std::chrono::ceil<std::chrono::microseconds>(timeout).count();
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(us / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
  if (::setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv) != 0) return last_os_error();
  return {};
}

}  // namespace

// Success means poll had something to report, which includes an error or hangup, so the caller
// still has to look at the socket. The check runs after an empty slice or a signal, not before the
// first wait, and it is asked before the deadline is tested again, so cancellation wins over a
// timeout.
std::error_code wait_ready(int fd, short events, time_util::Deadline deadline, const WaitCheck& check) {
  constexpr auto kSlice = std::chrono::milliseconds(100);
  for (;;) {
    const auto left = time_util::remaining(deadline);
    if (left <= std::chrono::nanoseconds::zero()) return os_error(ETIMEDOUT);
    pollfd p{fd, events, 0};
    // With a check, the wait is cut up so that cancellation is noticed within about 100 ms: 250 ms
    // left becomes waits of about 100, 100 and 50 ms. Without one, a single poll covers the whole
    // time.
    const int n = ::poll(&p, 1, poll_timeout_ms(check ? std::min<std::chrono::nanoseconds>(left, kSlice) : left));
    if (n > 0) return {};
    if (n < 0 && errno != EINTR) return last_os_error();
    if (check && check()) return os_error(ECANCELED);
  }
}

Result<Fd> tcp_connect(const SocketAddr& to, std::chrono::nanoseconds timeout, const WaitCheck& check) {
  // Non-blocking, so that the wait for the handshake is bounded by the deadline.
  const time_util::Deadline deadline = time_util::deadline_after(timeout);
  auto started = tcp_connect_start(to);
  if (!started) return started.error();
  // Moves out only the descriptor; the connected flag is still read from `started` below.
  Fd fd = std::move(started.value().fd);
  if (!started.value().connected) {
    if (auto ec = wait_ready(fd.get(), POLLOUT, deadline, check)) return ec;
    // A refused connection also makes the socket writable, so the outcome has to be fetched
    // separately.
    if (auto ec = connect_result(fd.get())) return ec;
  }
  // The caller gets a blocking socket; the non-blocking mode served only the bounded wait.
  if (auto ec = set_nonblocking(fd.get(), false)) return ec;
  return fd;
}

Result<Connecting> tcp_connect_start(const SocketAddr& to) noexcept {
  Fd fd(::socket(static_cast<int>(to.family()), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return last_os_error();
  if (::connect(fd.get(), to.sockaddr_ptr(), to.sockaddr_len()) == 0) return Connecting{std::move(fd), true};
  // After EINTR the handshake goes on in the kernel, so it is treated like EINPROGRESS; calling
  // connect again would report EALREADY.
  if (errno != EINPROGRESS && errno != EINTR) return last_os_error();
  return Connecting{std::move(fd), false};
}

// Call this once the socket is writable: before that, 0 only means that nothing has failed yet.
// Reading SO_ERROR also clears it, so a second call would not repeat the error.
std::error_code connect_result(int fd) noexcept {
  int err = 0;
  socklen_t len = sizeof err;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return last_os_error();
  if (err != 0) return os_error(err);
  return {};
}

Result<Fd> tcp_listen(const SocketAddr& at, int backlog) {
  auto fd = bind_socket(at, SOCK_STREAM);
  // A failed bind skips listen and is returned with its own error.
  if (fd && ::listen(fd.value().get(), backlog) != 0) return last_os_error();
  return fd;
}

Result<Fd> udp_bind(const SocketAddr& at) { return bind_socket(at, SOCK_DGRAM); }

// No packet is sent. The kernel records the peer, so plain send() works and datagrams from other
// senders are filtered out.
std::error_code udp_connect(int fd, const SocketAddr& peer) noexcept {
  if (::connect(fd, peer.sockaddr_ptr(), peer.sockaddr_len()) != 0) return last_os_error();
  return {};
}

bool would_block(const std::error_code& ec) noexcept {
  // The category is checked first, since the same number means something else in another one.
  return ec.category() == std::system_category() && (ec.value() == EAGAIN || ec.value() == EWOULDBLOCK);
}

// On a stream, 0 bytes for a non-empty buffer means the peer has finished sending; it is returned
// as a value, not an error.
Result<std::size_t> recv(int fd, std::span<std::byte> buf, Wait wait) noexcept {
  for (;;) {
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), flags_for(wait));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_os_error();
  }
}

Result<Received> recv_from(int fd, std::span<std::byte> buf) noexcept {
  sockaddr_storage from{};
  iovec iov{buf.data(), buf.size()};
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t n;
  do {
    // MSG_TRUNC: Linux returns the datagram's real length, also when it is cut.
    n = ::recvmsg(fd, &msg, MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return last_os_error();
  Received r;
  // A 1500-byte datagram read into 1024 bytes gives size 1500, len 1024 and truncated set. Only
  // the first len bytes of the buffer are valid.
  r.size = static_cast<std::size_t>(n);
  r.len = std::min(r.size, buf.size());
  r.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  // msg_namelen now holds the length the kernel wrote. If the sender is refused, the datagram has
  // already been consumed.
  auto sender = SocketAddr::from_sockaddr(reinterpret_cast<const sockaddr*>(&from), msg.msg_namelen);
  if (!sender) return os_error(EAFNOSUPPORT);  // not an IP socket
  r.from = *sender;
  return r;
}

Result<std::size_t> send(int fd, std::span<const std::byte> data, Wait wait) noexcept {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that could
    // end the process.
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | flags_for(wait));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_os_error();
  }
}

Result<std::size_t> send_pieces(int fd, std::span<const iovec> pieces, Wait wait) noexcept {
  msghdr msg{};
  // msghdr has no const form; sendmsg only reads the pieces. A short count on a stream may end in
  // the middle of one.
  msg.msg_iov = const_cast<iovec*>(pieces.data());
  msg.msg_iovlen = pieces.size();
  for (;;) {
    const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | flags_for(wait));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_os_error();
  }
}

Result<std::size_t> send_to(int fd, std::span<const std::byte> data, const SocketAddr& to) noexcept {
  for (;;) {
    const ssize_t n =
        ::sendto(fd, data.data(), data.size(), MSG_NOSIGNAL, to.sockaddr_ptr(), to.sockaddr_len());
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_os_error();
  }
}

// Returns how many entries were filled, and EAGAIN when none was waiting. The kernel overwrites
// the name and control lengths in each filled header, so they must be set again before the array
// is reused.
Result<std::size_t> recv_batch(int fd, std::span<mmsghdr> msgs) noexcept {
  for (;;) {
    const int n = ::recvmmsg(fd, msgs.data(), static_cast<unsigned>(msgs.size()), MSG_DONTWAIT, nullptr);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return last_os_error();
  }
}

// Wakes threads blocked on the connection but leaves the descriptor open, so its owner still has
// to close it.
void shutdown(int fd) noexcept { (void)::shutdown(fd, SHUT_RDWR); }

std::error_code set_nonblocking(int fd, bool on) noexcept {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return last_os_error();
  // F_SETFL replaces the status flags as a whole, so the current ones are read first and carried
  // over.
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(fd, F_SETFL, wanted) != 0) return last_os_error();
  return {};
}

std::error_code set_nodelay(int fd, bool on) noexcept {
  const int v = on ? 1 : 0;
  if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v) != 0) return last_os_error();
  return {};
}

std::size_t enlarge_recv_buffer(int fd, std::size_t wanted) noexcept {
  // Linux doubles the requested size for its bookkeeping, and halving the limit keeps that within
  // an int.
  const int v = static_cast<int>(std::min<std::size_t>(wanted, INT_MAX / 2));
  // The forced form may exceed the system limit but needs a privilege, hence the fallback.
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &v, sizeof v) != 0)
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &v, sizeof v);  // clamped to the limit
  int now = 0;
  socklen_t len = sizeof now;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &now, &len) != 0) return 0;
  // This is the doubled figure, so a granted request for 1 MiB reads back as 2 MiB; 0 means the
  // size could not be read.
  return static_cast<std::size_t>(now);
}

std::error_code enable_rx_timestamps(int fd) noexcept {
  const int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one) != 0) return last_os_error();
  return {};
}

// Finds a stamp only if enable_rx_timestamps was set on the socket and the message was received
// with a control buffer; otherwise the result is nullopt.
std::optional<std::int64_t> rx_timestamp_ns(const msghdr& h) noexcept {
  for (cmsghdr* c = CMSG_FIRSTHDR(&h); c != nullptr; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS && c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      timespec ts;
      // Copied out because the control data need not be aligned for a timespec.
      std::memcpy(&ts, CMSG_DATA(c), sizeof ts);
      if (ts.tv_sec < 0) return 0;
      return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
  }
  return std::nullopt;
}

std::error_code set_send_timeout(int fd, std::chrono::nanoseconds timeout) noexcept {
  return set_timeout(fd, SO_SNDTIMEO, timeout);
}

std::error_code set_recv_timeout(int fd, std::chrono::nanoseconds timeout) noexcept {
  return set_timeout(fd, SO_RCVTIMEO, timeout);
}

// After binding to port 0, this is how to learn which port the kernel chose.
Result<SocketAddr> local_addr(int fd) noexcept {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return last_os_error();
  auto a = SocketAddr::from_sockaddr(reinterpret_cast<const sockaddr*>(&ss), len);
  if (!a) return os_error(EAFNOSUPPORT);
  return *a;
}

Result<std::uint16_t> local_port(int fd) noexcept {
  auto a = local_addr(fd);
  if (!a) return a.error();
  return a.value().port();
}

}  // namespace kestrune::platform
