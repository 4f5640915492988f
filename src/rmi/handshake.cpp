/*
 * Opens a session with the controller over two TCP connections. The first goes to a fixed port,
 * sends one FRC_Connect line and reads one reply; once that reply carries no error and a high
 * enough major version, the second goes to the port it names and is handed to the runner. Each
 * wait and connect gets the abort check, and an abort comes back as Interrupted rather than as an
 * error. Any failed step returns at once, so no runner starts after a refused handshake.
 */
#include "rmi/handshake.hpp"

#include <poll.h>

#include <cerrno>
#include <span>
#include <string>

#include "base/time_util.hpp"
#include "platform/error.hpp"
#include "platform/socket.hpp"
#include "rmi/wire.hpp"
#include "runtime/log.hpp"

namespace kestrune::rmi {

namespace {

constexpr const char* kTarget = "kestrune::rmi::driver";
constexpr std::uint16_t kRmiPort = 16001;

RmiError os_err(const std::error_code& ec) { return RmiError::os(ec.value()); }

enum class Wait : std::uint8_t { Ready, Expired, Aborted, Failed };

// Sorts the wait's error codes into outcomes the caller treats differently; err is written only
// for Failed.
Wait wait_for(int fd, short events, time_util::Deadline deadline, const AbortCheck& aborted, int& err) {
  const std::error_code ec = platform::wait_ready(fd, events, deadline, aborted);
  if (!ec) return Wait::Ready;
  if (ec.value() == ETIMEDOUT) return Wait::Expired;
  if (ec.value() == ECANCELED) return Wait::Aborted;
  err = ec.value();
  return Wait::Failed;
}

using Connected = std::variant<platform::Fd, std::error_code, Interrupted>;

// The bounded connect, interruptible by `aborted`.
Connected connect_within(const platform::SocketAddr& to, std::chrono::nanoseconds timeout, const AbortCheck& aborted) {
  auto fd = platform::tcp_connect(to, timeout, aborted);
  if (fd) return std::move(fd).value();
  // Cancellation is split from real failures here, so the caller does not take an abort for a
  // socket failure.
  if (fd.error().value() == ECANCELED) return Interrupted{};
  return fd.error();
}

}  // namespace

std::variant<Session, RmiError, Interrupted> open_session(const DriverConfig& cfg,
                                                          const std::optional<ThreadConfig>& config,
                                                          const AbortCheck& aborted) {
  // A time-out the sockets cannot take fails before anything is connected.
  const std::uint64_t ms = cfg.timeout_secs.millis_ceil();
  // The conversion rounds up, so a duration of 0.2 ms counts as 1 ms and only zero is refused.
  if (ms == 0) return RmiError::io_msg(IoKind::InvalidInput, "cannot set a 0 duration timeout");
  const auto t = std::chrono::milliseconds(ms);
  auto hs = connect_within(cfg.address.with_port(kRmiPort), cfg.timeout(), aborted);
  // The variant holds a socket only once both other outcomes are ruled out; std::get would throw
  // otherwise.
  if (auto* ec = std::get_if<std::error_code>(&hs)) return os_err(*ec);
  if (std::holds_alternative<Interrupted>(hs)) return Interrupted{};
  platform::Fd sock = std::move(std::get<platform::Fd>(hs));
  // Set as always, though the waits below poll against the same bound
  // themselves so that they can be interrupted.
  if (auto ec = platform::set_send_timeout(sock.get(), t)) return os_err(ec);
  if (auto ec = platform::set_recv_timeout(sock.get(), t)) return os_err(ec);
  if (auto ec = platform::set_nodelay(sock.get(), true)) return os_err(ec);

  std::string line;
  encode_packet_line(line, SendPacket(std::in_place_index<0>, Communication(std::in_place_type<FrcConnect>)));
  // A send may take part of the line: if 25 of 40 bytes go out, off becomes 25 and the next pass
  // sends the other 15. Each pass gets a new deadline, so the bound is per send, not for the whole
  // line.
  for (std::size_t off = 0; off < line.size();) {
    // Once the bound has passed, the non-blocking send fails with EAGAIN
    // as a timed-out blocking one would.
    int err = 0;
    switch (wait_for(sock.get(), POLLOUT, time_util::deadline_after(t), aborted, err)) {
      case Wait::Ready:
      case Wait::Expired: break;
      case Wait::Aborted: return Interrupted{};
      case Wait::Failed: return RmiError::os(err);
    }
    const auto k = platform::send(sock.get(), std::as_bytes(std::span(line).subspan(off)), platform::Wait::Never);
    if (!k) return os_err(k.error());
    // A send of 0 bytes would leave off unchanged and repeat the loop for good.
    if (k.value() == 0) return RmiError::io_msg(IoKind::WriteZero, "failed to write whole buffer");
    off += k.value();
  }
  std::string buf(4096, '\0');
  int err = 0;
  switch (wait_for(sock.get(), POLLIN, time_util::deadline_after(t), aborted, err)) {
    case Wait::Ready:
    case Wait::Expired: break;  // the one receive below then fails with EAGAIN
    case Wait::Aborted: return Interrupted{};
    case Wait::Failed: return RmiError::os(err);
  }
  const auto n = platform::recv(sock.get(), std::as_writable_bytes(std::span(buf)), platform::Wait::Never);
  if (!n) return os_err(n.error());
  // Cut to the bytes received, so the zero filling does not reach the UTF-8 check or the parser.
  buf.resize(n.value());
  if (auto f = check_utf8(buf)) return string_parse_error(buf, *f);
  const Variadic v = split_single_line(buf);
  if (log::enabled(log::Level::Debug)) KLOG(log::Level::Debug, kTarget, "Connect response", log::display("response", v.debug()));
  // The test for a single line has to come before lines[0] is read below.
  if (v.kind != VariadicKind::Single)
    return RmiError::of(RmiErrorKind::PacketStructure, "Expected single response from FRC_Connect, got: " + v.debug());
  FrcConnectResponse resp;
  if (auto e = read_connect_response(v.lines[0], resp)) return RmiError::of(RmiErrorKind::Json, e->display());
  if (resp.error_id != 0) {
    if (log::enabled(log::Level::Error))
      KLOG(log::Level::Error, kTarget, "RMI connect rejected by robot", log::display("error", fmt_fanuc_error_code(resp.error_id)));
    return RmiError::fanuc(resp.error_id);
  }
  const auto major = static_cast<std::uint8_t>(resp.major_version & 0xFF);
  const auto minor = static_cast<std::uint8_t>(resp.minor_version & 0xFF);
  // An equal or newer controller passes: with 5 expected, 5 and 6 go on and 4 is refused.
  if (cfg.expected_major_version > major) {
    KLOG(log::Level::Error, kTarget, "RMI version mismatch", log::unum("robot_major", major),
         log::unum("robot_minor", minor), log::unum("expected_major", cfg.expected_major_version));
    return RmiError::of(RmiErrorKind::Initialize, "Robot major version " + std::to_string(major) +
                                                      " is lower than expected " +
                                                      std::to_string(cfg.expected_major_version));
  }

  // The session port must accept within the same time-out as the handshake.
  auto ss = connect_within(cfg.address.with_port(resp.port_number), cfg.timeout(), aborted);
  if (auto* ec = std::get_if<std::error_code>(&ss)) return os_err(*ec);
  if (std::holds_alternative<Interrupted>(ss)) return Interrupted{};
  platform::Fd stream = std::move(std::get<platform::Fd>(ss));
  // Unlike the handshake socket, this one is made non-blocking as a whole, before start_runner
  // takes ownership of it.
  if (auto ec = platform::set_nonblocking(stream.get(), true)) return os_err(ec);
  if (platform::set_nodelay(stream.get(), true))
    return RmiError::io_msg(IoKind::Other, "Failed to set TCP_NODELAY");
  auto link = start_runner(std::move(stream), config, cfg.buffer_cnt, cfg.timeout());
  if (!link) return os_err(link.error());
  return Session{std::move(link).value(), resp, major, minor};
}

}  // namespace kestrune::rmi
