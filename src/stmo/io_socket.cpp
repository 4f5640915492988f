#include "stmo/io_socket.hpp"

#include <cstddef>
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

}  // namespace kestrune::stmo
