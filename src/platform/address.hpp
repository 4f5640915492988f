// IPv4/IPv6 socket address (address + port), as the drivers pass it to the
// socket calls and as the UDP listener keys its senders by.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrune::platform {

enum class IpFamily : sa_family_t { v4 = AF_INET, v6 = AF_INET6 };

class SocketAddr {
 public:
  // 0.0.0.0 port 0.
  SocketAddr() noexcept;

  // Numeric address text as inet_pton reads it ("10.0.0.1", "::1",
  // "::ffff:1.2.3.4").  The whole text must be the address: whitespace, a
  // port, an embedded NUL, a scope ("%eth0") or trailing bytes are refused.
  static std::optional<SocketAddr> parse(std::string_view text, std::uint16_t port = 0) noexcept;

  // 4 bytes are IPv4, 16 are IPv6 (network order); other lengths are refused.
  static std::optional<SocketAddr> from_bytes(std::span<const std::byte> packed,
                                              std::uint16_t port = 0) noexcept;

  // What recvfrom/getsockname/accept fill in; refused unless AF_INET or
  // AF_INET6 with a long enough `len`.  The IPv6 scope id is kept.
  static std::optional<SocketAddr> from_sockaddr(const sockaddr* sa, socklen_t len) noexcept;

  // 0.0.0.0 or ::, for binding every interface of a family.
  static SocketAddr unspecified(IpFamily family, std::uint16_t port = 0) noexcept;

  IpFamily family() const noexcept { return static_cast<IpFamily>(ss_.ss_family); }
  bool is_v4() const noexcept { return family() == IpFamily::v4; }
  bool is_v6() const noexcept { return family() == IpFamily::v6; }

  std::uint16_t port() const noexcept;
  void set_port(std::uint16_t port) noexcept;
  SocketAddr with_port(std::uint16_t port) const noexcept {
    SocketAddr a = *this;
    a.set_port(port);
    return a;
  }

  // The address bytes in network order: 4 for IPv4, 16 for IPv6.
  std::span<const std::byte> bytes() const noexcept;
  // Interface index of a link-local IPv6 sender; 0 otherwise.
  std::uint32_t scope_id() const noexcept;
  bool is_unspecified() const noexcept;

  // "10.0.0.1" / "::1"; with a scope id "fe80::1%2" (parse refuses that form).
  std::string ip_text() const;
  // "10.0.0.1:60015" / "[::1]:60015".
  std::string to_string() const;

  const sockaddr* sockaddr_ptr() const noexcept { return reinterpret_cast<const sockaddr*>(&ss_); }
  socklen_t sockaddr_len() const noexcept {
    return is_v6() ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  }

  // Family, address, port and scope id; IPv6 flow info is ignored.  An IPv4
  // address and its ::ffff:-mapped IPv6 form are different addresses.
  friend bool operator==(const SocketAddr& a, const SocketAddr& b) noexcept;
  std::size_t hash() const noexcept;

 private:
  sockaddr_storage ss_;
};

}  // namespace kestrune::platform

template <>
struct std::hash<kestrune::platform::SocketAddr> {
  std::size_t operator()(const kestrune::platform::SocketAddr& a) const noexcept { return a.hash(); }
};
