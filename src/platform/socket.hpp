// Small socket core for the drivers: connect with a timeout, bind, send and
// receive, and the per-socket options they set.  Addresses are numeric (no
// name resolution); all errors are errno values in std::system_category().
#pragma once

#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <system_error>

#include "base/time_util.hpp"
#include "platform/address.hpp"
#include "platform/fd.hpp"
#include "platform/result.hpp"

namespace kestrune::platform {

// Asked between the slices of an interruptible wait (at least every 100 ms);
// true gives the wait up with ECANCELED.
using WaitCheck = std::function<bool()>;

// Waits until `fd` is ready for `events` (POLLIN/POLLOUT) or the monotonic
// deadline passes (ETIMEDOUT); with a `check`, in slices that ask it, a
// signal's EINTR included.  Any other failure is the poll's error.
std::error_code wait_ready(int fd, short events, time_util::Deadline deadline, const WaitCheck& check = {});

// Connects to `to` within `timeout`; the socket is returned in blocking mode.
// A connect still pending at the deadline gives ETIMEDOUT.
// With a `check` the wait is interruptible as in wait_ready (ECANCELED).
Result<Fd> tcp_connect(const SocketAddr& to, std::chrono::nanoseconds timeout, const WaitCheck& check = {});

// The first half of a connect that the caller's own poller waits for: the
// socket, non-blocking and close-on-exec, and whether it is connected
// already.  Otherwise it turns writable once the connect has ended (a
// signal during the call leaves it pending too) and connect_result tells how.
struct Connecting {
  Fd fd;
  bool connected = false;
};
Result<Connecting> tcp_connect_start(const SocketAddr& to) noexcept;

// How a connect that was pending ended: no error, or why it failed.
std::error_code connect_result(int fd) noexcept;

// Listening TCP socket (SO_REUSEADDR); port 0 picks a free port.
Result<Fd> tcp_listen(const SocketAddr& at, int backlog);

// Bound UDP socket in blocking mode; port 0 picks a free port.  A socket
// bound to :: follows the kernel's IPV6_V6ONLY default, so IPv4 senders may
// show up as ::ffff:-mapped IPv6 addresses.
Result<Fd> udp_bind(const SocketAddr& at);

// Fixes the peer of a UDP socket: send() goes there and only its datagrams
// are received.  ICMP errors for it then surface as ECONNREFUSED on receive.
std::error_code udp_connect(int fd, const SocketAddr& peer) noexcept;

// The receive and send calls retry EINTR and work on blocking and
// non-blocking sockets alike; on a non-blocking socket with nothing to do
// they give EAGAIN, which would_block() recognises.
bool would_block(const std::error_code& ec) noexcept;

// Whether a stream receive or send may wait on a blocking socket: Never
// makes it give EAGAIN at once, as a non-blocking socket would.
enum class Wait : std::uint8_t { Allowed, Never };

// Stream receive: bytes read, 0 at the peer's orderly shutdown.
Result<std::size_t> recv(int fd, std::span<std::byte> buf, Wait wait = Wait::Allowed) noexcept;

struct Received {
  std::size_t len = 0;     // bytes stored in the buffer
  bool truncated = false;  // the datagram was longer than the buffer; the rest is lost
  std::size_t size = 0;    // the datagram's own length (len unless truncated)
  SocketAddr from;
};

// One datagram with its sender.
Result<Received> recv_from(int fd, std::span<std::byte> buf) noexcept;

// Bytes sent (a stream may take fewer than offered); never raises SIGPIPE.
Result<std::size_t> send(int fd, std::span<const std::byte> data, Wait wait = Wait::Allowed) noexcept;
// The same for pieces gathered into one send, in order.
Result<std::size_t> send_pieces(int fd, std::span<const iovec> pieces, Wait wait = Wait::Allowed) noexcept;
Result<std::size_t> send_to(int fd, std::span<const std::byte> data, const SocketAddr& to) noexcept;

// Up to msgs.size() queued datagrams in one call, without waiting: how many
// were filled (EAGAIN when none was queued).
Result<std::size_t> recv_batch(int fd, std::span<mmsghdr> msgs) noexcept;

// Ends both directions of a stream; the peer reads its end.
void shutdown(int fd) noexcept;

std::error_code set_nonblocking(int fd, bool on) noexcept;
std::error_code set_nodelay(int fd, bool on) noexcept;

// Asks for a receive buffer of `wanted` bytes: beyond the system's limit
// when the process may (SO_RCVBUFFORCE), else up to that limit.  A refused
// size is no error; returns what the socket has now (the kernel's own
// figure, which counts its bookkeeping too).
std::size_t enlarge_recv_buffer(int fd, std::size_t wanted) noexcept;

// Each received datagram carries the kernel's receive time
// (SO_TIMESTAMPNS, an SCM_TIMESTAMPNS control message).
std::error_code enable_rx_timestamps(int fd) noexcept;

// Control room a datagram needs for that time stamp, and its alignment.
inline constexpr std::size_t kRxTimestampControlLen = CMSG_SPACE(sizeof(timespec));
inline constexpr std::size_t kControlAlign = alignof(cmsghdr);

// The receive time a received message carries, nanoseconds since the epoch
// (0 for a time before it); nullopt when it carries none.
std::optional<std::int64_t> rx_timestamp_ns(const msghdr& h) noexcept;

// SO_SNDTIMEO / SO_RCVTIMEO.  Zero removes the timeout; a positive value is
// rounded up to whole microseconds (a sub-microsecond timeout must not turn
// into "none"); a negative one is EINVAL.
std::error_code set_send_timeout(int fd, std::chrono::nanoseconds timeout) noexcept;
std::error_code set_recv_timeout(int fd, std::chrono::nanoseconds timeout) noexcept;

// Address and port the socket is bound to.
Result<SocketAddr> local_addr(int fd) noexcept;
Result<std::uint16_t> local_port(int fd) noexcept;

}  // namespace kestrune::platform
