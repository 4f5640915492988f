/*
 * Builds, reads, prints and compares IPv4 and IPv6 addresses held in one sockaddr_storage, whose
 * ss_family decides which layout the bytes have. Each factory starts from the zeroed default and
 * fills in only the fields it knows. The family has to be set before set_port or any accessor
 * runs, because they branch on it to find their field. Ports stay in network order inside and are
 * swapped only in port() and set_port().
 */
#include "platform/address.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace kestrune::platform {

namespace {

sockaddr_in& v4(sockaddr_storage& ss) noexcept { return reinterpret_cast<sockaddr_in&>(ss); }
const sockaddr_in& v4(const sockaddr_storage& ss) noexcept {
  return reinterpret_cast<const sockaddr_in&>(ss);
}
sockaddr_in6& v6(sockaddr_storage& ss) noexcept { return reinterpret_cast<sockaddr_in6&>(ss); }
const sockaddr_in6& v6(const sockaddr_storage& ss) noexcept {
  return reinterpret_cast<const sockaddr_in6&>(ss);
}

}  // namespace

// Zeroing the whole storage leaves address, port, flow info and scope at 0, so later code need not
// clear them.
SocketAddr::SocketAddr() noexcept : ss_{} { ss_.ss_family = AF_INET; }

std::optional<SocketAddr> SocketAddr::parse(std::string_view text, std::uint16_t port) noexcept {
  // inet_pton reads up to a NUL, so a text it would cut short is refused here.
  char buf[INET6_ADDRSTRLEN];
  // The test for empty text comes first, so memchr never sees a null pointer. A size equal to the
  // buffer is refused too, since the terminator needs one byte.
  if (text.empty() || text.size() >= sizeof buf || std::memchr(text.data(), '\0', text.size()) != nullptr)
    return std::nullopt;
  std::memcpy(buf, text.data(), text.size());
  buf[text.size()] = '\0';
  SocketAddr a;
  if (inet_pton(AF_INET, buf, &v4(a.ss_).sin_addr) == 1) {
    a.ss_.ss_family = AF_INET;
  } else if (inet_pton(AF_INET6, buf, &v6(a.ss_).sin6_addr) == 1) {
    a.ss_.ss_family = AF_INET6;
  } else {
    return std::nullopt;
  }
  a.set_port(port);
  return a;
}

std::optional<SocketAddr> SocketAddr::from_bytes(std::span<const std::byte> packed,
                                                 std::uint16_t port) noexcept {
  SocketAddr a;
  if (packed.size() == 4) {
    a.ss_.ss_family = AF_INET;
    std::memcpy(&v4(a.ss_).sin_addr, packed.data(), 4);
  } else if (packed.size() == 16) {
    a.ss_.ss_family = AF_INET6;
    std::memcpy(&v6(a.ss_).sin6_addr, packed.data(), 16);
  } else {
    return std::nullopt;
  }
  a.set_port(port);
  return a;
}

std::optional<SocketAddr> SocketAddr::from_sockaddr(const sockaddr* sa, socklen_t len) noexcept {
  // The length must cover the family field before sa_family may be read.
  if (sa == nullptr || len < static_cast<socklen_t>(sizeof(sa_family_t))) return std::nullopt;
  // Copy field by field so padding and flow info never reach equality.
  SocketAddr a;
  // The family picks the required length; a shorter buffer falls through to nullopt. Address and
  // port are already in network order, so they are copied unswapped.
  if (sa->sa_family == AF_INET && len >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    sockaddr_in in;
    std::memcpy(&in, sa, sizeof in);
    a.ss_.ss_family = AF_INET;
    v4(a.ss_).sin_addr = in.sin_addr;
    v4(a.ss_).sin_port = in.sin_port;
    return a;
  }
  if (sa->sa_family == AF_INET6 && len >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    sockaddr_in6 in;
    std::memcpy(&in, sa, sizeof in);
    a.ss_.ss_family = AF_INET6;
    v6(a.ss_).sin6_addr = in.sin6_addr;
    v6(a.ss_).sin6_port = in.sin6_port;
    v6(a.ss_).sin6_scope_id = in.sin6_scope_id;
    return a;
  }
  return std::nullopt;
}

SocketAddr SocketAddr::unspecified(IpFamily family, std::uint16_t port) noexcept {
  SocketAddr a;  // all-zero address bytes
  // IpFamily's values are the AF_ constants, so the cast needs no mapping.
  a.ss_.ss_family = static_cast<sa_family_t>(family);
  a.set_port(port);
  return a;
}

std::uint16_t SocketAddr::port() const noexcept {
  return ntohs(is_v6() ? v6(ss_).sin6_port : v4(ss_).sin_port);
}

void SocketAddr::set_port(std::uint16_t port) noexcept {
  if (is_v6()) {
    v6(ss_).sin6_port = htons(port);
  } else {
    v4(ss_).sin_port = htons(port);
  }
}

// The span points into this object, so it must not outlive it, and it shows later changes.
std::span<const std::byte> SocketAddr::bytes() const noexcept {
  if (is_v6()) return std::as_bytes(std::span(v6(ss_).sin6_addr.s6_addr));
  return {reinterpret_cast<const std::byte*>(&v4(ss_).sin_addr), 4};
}

std::uint32_t SocketAddr::scope_id() const noexcept { return is_v6() ? v6(ss_).sin6_scope_id : 0; }

bool SocketAddr::is_unspecified() const noexcept {
  for (std::byte b : bytes())
    if (b != std::byte{0}) return false;
  return true;
}

// The scope is appended as a number, not an interface name, and 0 counts as no scope.
std::string SocketAddr::ip_text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  if (is_v6()) {
    inet_ntop(AF_INET6, &v6(ss_).sin6_addr, buf, sizeof buf);
  } else {
    inet_ntop(AF_INET, &v4(ss_).sin_addr, buf, sizeof buf);
  }
  std::string out = buf;
  if (const std::uint32_t scope = scope_id(); scope != 0) {
    out += '%';
    out += std::to_string(scope);
  }
  return out;
}

// The brackets keep the port's colon apart from those inside an IPv6 address.
std::string SocketAddr::to_string() const {
  std::string out;
  if (is_v6()) out += '[';
  out += ip_text();
  if (is_v6()) out += ']';
  out += ':';
  out += std::to_string(port());
  return out;
}

bool operator==(const SocketAddr& a, const SocketAddr& b) noexcept {
  if (a.family() != b.family() || a.port() != b.port() || a.scope_id() != b.scope_id()) return false;
  const auto x = a.bytes();
  const auto y = b.bytes();
  // Equal families mean equal sizes, so x.size() also fits y.
  return std::memcmp(x.data(), y.data(), x.size()) == 0;
}

std::size_t SocketAddr::hash() const noexcept {
  // FNV-1a over the fields equality looks at.
  std::uint64_t h = 0xcbf29ce484222325ull;
  // Feeds the low byte first: port 60015 is 0xEA6F, so 0x6F is mixed in and then 0xEA. Working on
  // the value rather than on memory makes the order independent of the host's byte order.
  const auto mix = [&h](std::uint64_t v, int nbytes) {
    for (int i = 0; i < nbytes; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001b3ull;
    }
  };
  mix(static_cast<std::uint64_t>(ss_.ss_family), 2);
  mix(port(), 2);
  mix(scope_id(), 4);
  for (std::byte b : bytes()) mix(std::to_integer<std::uint64_t>(b), 1);
  return static_cast<std::size_t>(h);
}

}  // namespace kestrune::platform
