#include "stmo/io_socket.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/socket.hpp"

namespace kestrune::stmo {

UdpStmoSocket::UdpStmoSocket(platform::Fd fd) noexcept : fd_(std::move(fd)) {
  // Fails only for a descriptor that is no socket; the first call reports that.
  if (fd_) (void)platform::set_nonblocking(fd_.get(), true);
}

platform::Result<std::size_t> UdpStmoSocket::send(std::span<const std::uint8_t> datagram) noexcept {
  return platform::send(fd_.get(), std::as_bytes(datagram));
}

platform::Result<Datagram> UdpStmoSocket::recv(std::span<std::uint8_t> buf) noexcept {
  auto r = platform::recv_from(fd_.get(), std::as_writable_bytes(buf));
  if (!r) return r.error();
  return Datagram{r.value().len, r.value().truncated, r.value().size};
}

namespace {

using platform::IpFamily;
using platform::SocketAddr;

constexpr std::uint16_t kControllerPort = 60015;
constexpr std::uint32_t kFirstLocalPort = 57000;
constexpr std::uint32_t kLastLocalPort = 59999;
constexpr std::uint16_t kFallbackLocalPort = 60000;
constexpr int kProbeBacklog = 128;

// A family the host lacks cannot hold the port either, so it counts as free.
bool family_missing(const std::error_code& ec) noexcept {
  return ec.category() == std::system_category() &&
         (ec.value() == EAFNOSUPPORT || ec.value() == EPROTONOSUPPORT || ec.value() == EADDRNOTAVAIL);
}

// One probe socket: bound (and listening), its address read back, closed on return.
bool probe_free(platform::Result<platform::Fd> bound) {
  if (!bound) return family_missing(bound.error());
  return static_cast<bool>(platform::local_addr(bound.value().get()));
}

bool address_in_use(const std::error_code& ec) noexcept {
  return ec.category() == std::system_category() && ec.value() == EADDRINUSE;
}

}  // namespace

platform::Result<platform::Fd> bind_local_port(IpFamily family, const BeforeBind& before_bind) {
  for (std::uint32_t p = kFirstLocalPort; p <= kLastLocalPort; ++p) {
    const auto port = static_cast<std::uint16_t>(p);
    if (!probe_free(platform::tcp_listen(SocketAddr::unspecified(IpFamily::v6, port), kProbeBacklog))) continue;
    if (!probe_free(platform::tcp_listen(SocketAddr::unspecified(IpFamily::v4, port), kProbeBacklog))) continue;
    if (!probe_free(platform::udp_bind(SocketAddr::unspecified(IpFamily::v6, port)))) continue;
    if (!probe_free(platform::udp_bind(SocketAddr::unspecified(IpFamily::v4, port)))) continue;
    if (before_bind) before_bind(port);
    auto real = platform::udp_bind(SocketAddr::unspecified(family, port));
    // Taken since its probe, by another driver or process: the next one may be free.
    if (!real && address_in_use(real.error())) continue;
    return real;
  }
  return platform::udp_bind(SocketAddr::unspecified(family, kFallbackLocalPort));
}

platform::Result<platform::Fd> open_controller_socket(const SocketAddr& controller) {
  auto bound = bind_local_port(controller.family());
  if (!bound) return bound;
  platform::Fd fd = std::move(bound).value();
  if (auto ec = platform::udp_connect(fd.get(), controller.with_port(kControllerPort))) return ec;
  if (auto ec = platform::set_nonblocking(fd.get(), true)) return ec;
  return fd;
}

}  // namespace kestrune::stmo
