// The I/O thread's UDP socket, behind a small interface so that tests can
// script the send failures a loopback socket never shows (would-block,
// short sends, errors).  The real one is a connected, non-blocking UDP
// socket of the platform layer, bound by the local-port search below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/address.hpp"
#include "platform/fd.hpp"
#include "platform/result.hpp"

namespace kestrune::stmo {

struct Datagram {
  std::size_t len = 0;     // bytes stored
  bool truncated = false;  // it was longer than the buffer; the rest is lost
  std::size_t size = 0;    // its own length (len unless truncated)
};

class StmoSocket {
 public:
  virtual ~StmoSocket() = default;

  // The descriptor the thread's poller watches for readability.
  virtual int fd() const noexcept = 0;
  // One datagram to the connected peer: the bytes taken, or the OS error
  // (EAGAIN when the socket cannot take it now).
  virtual platform::Result<std::size_t> send(std::span<const std::uint8_t> datagram) noexcept = 0;
  // One datagram from the peer, or the OS error (EAGAIN when none waits).
  virtual platform::Result<Datagram> recv(std::span<std::uint8_t> buf) noexcept = 0;
};

// A bound UDP socket connected to the controller.  The constructor makes it
// non-blocking (the thread must never block in a send or a receive).
class UdpStmoSocket final : public StmoSocket {
 public:
  explicit UdpStmoSocket(platform::Fd fd) noexcept;

  int fd() const noexcept override { return fd_.get(); }
  platform::Result<std::size_t> send(std::span<const std::uint8_t> datagram) noexcept override;
  platform::Result<Datagram> recv(std::span<std::uint8_t> buf) noexcept override;

 private:
  platform::Fd fd_;
};

// Called with a port whose four probes passed, just before the real bind: a
// test takes the port there, as another process might.
using BeforeBind = std::function<void(std::uint16_t port)>;

// A UDP socket on the unspecified address of `family`, bound to the first
// port of 57000..59999 that TCP and UDP can use on both unspecified
// addresses (each probe bound, read back and closed) and that the real bind
// then gets; a port taken between its probes and the bind is passed over.
// Without such a port: bound to 60000, unprobed.  Other bind errors end the
// search.
platform::Result<platform::Fd> bind_local_port(platform::IpFamily family, const BeforeBind& before_bind = {});

// The connection's UDP socket: bound to a free local port of the controller's
// family, connected to the controller's Stream Motion port (60015) and
// non-blocking.  The port search probes the ports first and so blocks a while.
platform::Result<platform::Fd> open_controller_socket(const platform::SocketAddr& controller);

}  // namespace kestrune::stmo
