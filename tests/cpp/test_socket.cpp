// Socket addresses and the socket calls, on real loopback sockets.
#include "platform/socket.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/time_util.hpp"
#include "platform/address.hpp"
#include "platform/error.hpp"
#include "platform/fd.hpp"

namespace {

namespace pf = kestrune::platform;
using pf::Fd;
using pf::IpFamily;
using pf::SocketAddr;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace std::string_view_literals;

SocketAddr addr(std::string_view text, std::uint16_t port = 0) {
  auto a = SocketAddr::parse(text, port);
  EXPECT_TRUE(a) << text;
  return a.value_or(SocketAddr{});
}

std::vector<std::byte> bytes_of(std::string_view s) {
  std::vector<std::byte> out(s.size());
  if (!s.empty()) std::memcpy(out.data(), s.data(), s.size());
  return out;
}

std::string text_of(std::span<const std::byte> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// ---- addresses -----------------------------------------------------------

TEST(SocketAddr, ParseTable) {
  struct Case {
    std::string_view text;
    std::optional<IpFamily> family;  // nullopt: refused
    std::string_view canonical;
  } cases[] = {
      {"10.0.0.1", IpFamily::v4, "10.0.0.1"},
      {"0.0.0.0", IpFamily::v4, "0.0.0.0"},
      {"255.255.255.255", IpFamily::v4, "255.255.255.255"},
      {"::1", IpFamily::v6, "::1"},
      {"::", IpFamily::v6, "::"},
      {"2001:DB8:0:0:0:0:0:1", IpFamily::v6, "2001:db8::1"},
      {"::ffff:1.2.3.4", IpFamily::v6, "::ffff:1.2.3.4"},
      // The longest IPv6 text there is (45 characters).
      {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255", IpFamily::v6,
       "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
      {"", std::nullopt, ""},
      {std::string_view{}, std::nullopt, ""},
      {" 1.2.3.4", std::nullopt, ""},
      {"1.2.3.4 ", std::nullopt, ""},
      {"1.2.3.4\n", std::nullopt, ""},
      {"1.2.3.4\0garbage"sv, std::nullopt, ""},
      {"1.2.3.4\0"sv, std::nullopt, ""},
      {"\0"sv, std::nullopt, ""},
      {"::1\0"sv, std::nullopt, ""},
      {"1.2.3.4garbage", std::nullopt, ""},
      {"1.2.3.4:80", std::nullopt, ""},
      {"256.1.1.1", std::nullopt, ""},
      {"1.2.3", std::nullopt, ""},
      {"1.2.3.4.5", std::nullopt, ""},
      {"0x7f.0.0.1", std::nullopt, ""},
      {"[::1]", std::nullopt, ""},
      {"::1::", std::nullopt, ""},
      {"12345::1", std::nullopt, ""},
      {"fe80::1%1", std::nullopt, ""},
      {"fe80::1%eth0", std::nullopt, ""},
      {"localhost", std::nullopt, ""},
      {"ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.2555", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    auto a = SocketAddr::parse(c.text, 7);
    ASSERT_EQ(a.has_value(), c.family.has_value()) << '"' << c.text << '"';
    if (!a) continue;
    EXPECT_EQ(a->family(), *c.family) << c.text;
    EXPECT_EQ(a->ip_text(), c.canonical) << c.text;
    EXPECT_EQ(a->port(), 7) << c.text;
    // The text form reads back to the same address.
    EXPECT_EQ(SocketAddr::parse(a->ip_text(), 7), a) << c.text;
  }
  // A long text is refused without reading past it.
  EXPECT_FALSE(SocketAddr::parse(std::string(4096, '1')));
}

TEST(SocketAddr, TextWithPort) {
  EXPECT_EQ(addr("10.0.0.1", 60015).to_string(), "10.0.0.1:60015");
  EXPECT_EQ(addr("::1", 60015).to_string(), "[::1]:60015");
  EXPECT_EQ(addr("2001:db8::1").to_string(), "[2001:db8::1]:0");
  EXPECT_EQ(addr("::ffff:1.2.3.4", 65535).to_string(), "[::ffff:1.2.3.4]:65535");
}

TEST(SocketAddr, PortAndUnspecified) {
  SocketAddr a = addr("::1");
  a.set_port(16001);
  EXPECT_EQ(a.port(), 16001);
  EXPECT_EQ(a.with_port(1).port(), 1);
  EXPECT_EQ(a.port(), 16001);

  const SocketAddr any4 = SocketAddr::unspecified(IpFamily::v4, 80);
  const SocketAddr any6 = SocketAddr::unspecified(IpFamily::v6);
  EXPECT_EQ(any4.to_string(), "0.0.0.0:80");
  EXPECT_EQ(any6.to_string(), "[::]:0");
  EXPECT_TRUE(any4.is_unspecified() && any6.is_unspecified());
  EXPECT_FALSE(a.is_unspecified());
  EXPECT_EQ(any4.bytes().size(), 4u);
  EXPECT_EQ(any6.bytes().size(), 16u);
  EXPECT_EQ(SocketAddr{}, SocketAddr::unspecified(IpFamily::v4));
  EXPECT_EQ(any6, addr("::"));
}

TEST(SocketAddr, FromPackedBytes) {
  const std::array<std::byte, 4> b4{std::byte{192}, std::byte{168}, std::byte{0}, std::byte{1}};
  auto a4 = SocketAddr::from_bytes(b4, 9);
  ASSERT_TRUE(a4);
  EXPECT_EQ(a4->to_string(), "192.168.0.1:9");
  EXPECT_TRUE(std::equal(b4.begin(), b4.end(), a4->bytes().begin(), a4->bytes().end()));

  std::array<std::byte, 16> b6{};
  b6[15] = std::byte{1};
  auto a6 = SocketAddr::from_bytes(b6);
  ASSERT_TRUE(a6);
  EXPECT_EQ(*a6, addr("::1"));

  const std::array<std::byte, 17> big{};
  for (std::size_t n : {0u, 3u, 5u, 15u, 17u})
    EXPECT_FALSE(SocketAddr::from_bytes(std::span(big).first(n))) << n;
}

TEST(SocketAddr, FromSockaddr) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  in.sin_port = htons(5000);
  in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::memset(in.sin_zero, 0xAB, sizeof in.sin_zero);  // padding must not matter
  auto a = SocketAddr::from_sockaddr(reinterpret_cast<sockaddr*>(&in), sizeof in);
  ASSERT_TRUE(a);
  EXPECT_EQ(*a, addr("127.0.0.1", 5000));
  EXPECT_FALSE(SocketAddr::from_sockaddr(reinterpret_cast<sockaddr*>(&in), sizeof in - 1));
  EXPECT_FALSE(SocketAddr::from_sockaddr(nullptr, sizeof in));

  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(6000);
  in6.sin6_addr.s6_addr[0] = 0xfe;
  in6.sin6_addr.s6_addr[1] = 0x80;
  in6.sin6_addr.s6_addr[15] = 1;
  in6.sin6_flowinfo = htonl(0x12345);
  in6.sin6_scope_id = 2;
  auto b = SocketAddr::from_sockaddr(reinterpret_cast<sockaddr*>(&in6), sizeof in6);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->scope_id(), 2u);
  EXPECT_EQ(b->to_string(), "[fe80::1%2]:6000");
  EXPECT_NE(*b, addr("fe80::1", 6000));  // another interface's fe80::1
  in6.sin6_flowinfo = 0;
  EXPECT_EQ(SocketAddr::from_sockaddr(reinterpret_cast<sockaddr*>(&in6), sizeof in6), b);
  // The system call gets exactly what came in.
  ASSERT_EQ(b->sockaddr_len(), sizeof(sockaddr_in6));
  const auto* back = reinterpret_cast<const sockaddr_in6*>(b->sockaddr_ptr());
  EXPECT_EQ(back->sin6_scope_id, 2u);
  EXPECT_EQ(back->sin6_port, htons(6000));

  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  EXPECT_FALSE(SocketAddr::from_sockaddr(reinterpret_cast<sockaddr*>(&un), sizeof un));
}

TEST(SocketAddr, EqualityAndHashKeySenders) {
  const SocketAddr base = addr("10.0.0.1", 60015);
  EXPECT_EQ(base, addr("10.0.0.1", 60015));
  EXPECT_EQ(base.hash(), addr("10.0.0.1", 60015).hash());
  EXPECT_EQ(std::hash<SocketAddr>{}(base), base.hash());
  const SocketAddr others[] = {
      addr("10.0.0.1", 60016),        addr("10.0.0.2", 60015),       addr("::ffff:10.0.0.1", 60015),
      addr("::a00:1", 60015),         addr("0.0.0.0", 60015),        addr("::", 60015),
      SocketAddr::unspecified(IpFamily::v6, 60015),
  };
  for (const SocketAddr& o : others) EXPECT_NE(base, o) << o.to_string();

  // Routing table keyed by sender.
  std::unordered_map<SocketAddr, int> route;
  route[base] = 1;
  route[addr("10.0.0.2", 60015)] = 2;
  route[addr("::1", 60015)] = 3;
  route[addr("10.0.0.1", 60015)] = 4;  // same key as `base`
  EXPECT_EQ(route.size(), 3u);
  EXPECT_EQ(route.at(base), 4);
  EXPECT_EQ(route.count(addr("::ffff:10.0.0.1", 60015)), 0u);
  EXPECT_EQ(route.at(addr("0:0:0:0:0:0:0:1", 60015)), 3);
}

// ---- sockets -------------------------------------------------------------

// Loopback of a family, or nullopt where the host has no IPv6.
std::optional<SocketAddr> loopback(IpFamily f) {
  const SocketAddr a = addr(f == IpFamily::v4 ? "127.0.0.1" : "::1");
  if (f == IpFamily::v6 && !pf::udp_bind(a)) return std::nullopt;
  return a;
}

#define LOOPBACK_OR_SKIP(var, family)                                  \
  const std::optional<SocketAddr> var##_opt = loopback(family);        \
  if (!var##_opt) GTEST_SKIP() << "no IPv6 loopback on this host";     \
  const SocketAddr var = *var##_opt

struct Bound {
  Fd fd;
  SocketAddr at;
};

Bound udp_on(const SocketAddr& a) {
  auto fd = pf::udp_bind(a);
  EXPECT_TRUE(fd) << fd.error().message();
  Bound b{std::move(fd).value(), {}};
  auto at = pf::local_addr(b.fd.get());
  EXPECT_TRUE(at);
  b.at = at.value();
  return b;
}

class Families : public ::testing::TestWithParam<IpFamily> {};
INSTANTIATE_TEST_SUITE_P(Socket, Families, ::testing::Values(IpFamily::v4, IpFamily::v6),
                         [](const auto& info) { return info.param == IpFamily::v4 ? "v4" : "v6"; });

TEST_P(Families, UdpDatagramLongerThanTheBufferIsReportedTruncated) {
  LOOPBACK_OR_SKIP(lo, GetParam());
  Bound rx = udp_on(lo);
  Bound tx = udp_on(lo);
  EXPECT_EQ(rx.at.family(), GetParam());
  EXPECT_NE(rx.at.port(), 0);

  struct Case {
    std::string_view datagram;
    std::size_t buffer;
    std::size_t len;
    bool truncated;
  } cases[] = {
      {"0123456789abcdefXYZ", 16, 16, true},
      {"0123456789abcdef", 16, 16, false},
      {"short", 16, 5, false},
      {"", 16, 0, false},
      {"x", 0, 0, true},
  };
  // `size` is the datagram's own length, also when it was cut.
  for (const Case& c : cases) {
    auto sent = pf::send_to(tx.fd.get(), bytes_of(c.datagram), rx.at);
    ASSERT_TRUE(sent) << sent.error().message();
    EXPECT_EQ(sent.value(), c.datagram.size());
    std::vector<std::byte> buf(c.buffer);
    auto r = pf::recv_from(rx.fd.get(), buf);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r.value().len, c.len) << c.datagram;
    EXPECT_EQ(r.value().truncated, c.truncated) << c.datagram;
    EXPECT_EQ(r.value().size, c.datagram.size()) << c.datagram;
    EXPECT_EQ(text_of(std::span(buf).first(r.value().len)), c.datagram.substr(0, c.len));
    EXPECT_EQ(r.value().from, tx.at) << r.value().from.to_string();
  }
  // The cut-off tail is gone, not left for the next receive.
  ASSERT_FALSE(pf::set_nonblocking(rx.fd.get(), true));
  std::array<std::byte, 64> buf{};
  auto none = pf::recv_from(rx.fd.get(), buf);
  ASSERT_FALSE(none);
  EXPECT_TRUE(pf::would_block(none.error())) << none.error().message();
}

TEST_P(Families, RecvFromTellsSendersApart) {
  LOOPBACK_OR_SKIP(lo, GetParam());
  Bound rx = udp_on(lo);
  Bound a = udp_on(lo);
  Bound b = udp_on(lo);
  ASSERT_TRUE(pf::send_to(a.fd.get(), bytes_of("from a"), rx.at));
  ASSERT_TRUE(pf::send_to(b.fd.get(), bytes_of("from b"), rx.at));
  std::unordered_map<SocketAddr, std::string> got;
  for (int i = 0; i < 2; ++i) {
    std::array<std::byte, 32> buf{};
    auto r = pf::recv_from(rx.fd.get(), buf);
    ASSERT_TRUE(r);
    got[r.value().from] = text_of(std::span(buf).first(r.value().len));
  }
  EXPECT_EQ(got.at(a.at), "from a");
  EXPECT_EQ(got.at(b.at), "from b");

  // A reply goes back to the address the datagram came from.
  ASSERT_TRUE(pf::send_to(rx.fd.get(), bytes_of("reply"), a.at));
  std::array<std::byte, 32> buf{};
  auto r = pf::recv_from(a.fd.get(), buf);
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(std::span(buf).first(r.value().len)), "reply");
  EXPECT_EQ(r.value().from, rx.at);
}

TEST_P(Families, ConnectedUdpSocketTalksToItsPeerOnly) {
  LOOPBACK_OR_SKIP(lo, GetParam());
  Bound me = udp_on(lo);
  Bound peer = udp_on(lo);
  Bound stranger = udp_on(lo);
  ASSERT_FALSE(pf::udp_connect(me.fd.get(), peer.at));
  ASSERT_TRUE(pf::send_to(stranger.fd.get(), bytes_of("noise"), me.at));
  ASSERT_TRUE(pf::send_to(peer.fd.get(), bytes_of("state"), me.at));
  std::array<std::byte, 32> buf{};
  auto r = pf::recv(me.fd.get(), buf);
  ASSERT_TRUE(r);
  EXPECT_EQ(text_of(std::span(buf).first(r.value())), "state");

  auto sent = pf::send(me.fd.get(), bytes_of("command"));
  ASSERT_TRUE(sent);
  auto back = pf::recv_from(peer.fd.get(), buf);
  ASSERT_TRUE(back);
  EXPECT_EQ(text_of(std::span(buf).first(back.value().len)), "command");
  EXPECT_EQ(back.value().from, me.at);
}

TEST_P(Families, ConnectedUdpSocketReportsAClosedPeerPort) {
  LOOPBACK_OR_SKIP(lo, GetParam());
  Bound me = udp_on(lo);
  SocketAddr gone;
  {
    Bound closed = udp_on(lo);
    gone = closed.at;
  }
  ASSERT_FALSE(pf::udp_connect(me.fd.get(), gone));
  ASSERT_FALSE(pf::set_recv_timeout(me.fd.get(), 5s));
  ASSERT_TRUE(pf::send(me.fd.get(), bytes_of("anyone?")));
  // The ICMP port-unreachable comes back as the receive's error.
  std::array<std::byte, 16> buf{};
  auto r = pf::recv(me.fd.get(), buf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), std::errc::connection_refused) << r.error().message();
}

TEST_P(Families, TcpConnectSendRecvAndShutdown) {
  LOOPBACK_OR_SKIP(lo, GetParam());
  auto l = pf::tcp_listen(lo, 4);
  ASSERT_TRUE(l) << l.error().message();
  auto at = pf::local_addr(l.value().get());
  ASSERT_TRUE(at);
  EXPECT_EQ(at.value().family(), GetParam());
  auto c = pf::tcp_connect(at.value(), 5s);
  ASSERT_TRUE(c) << c.error().message();
  Fd client = std::move(c).value();
  EXPECT_EQ(::fcntl(client.get(), F_GETFL) & O_NONBLOCK, 0);
  Fd server(::accept4(l.value().get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(server);

  ASSERT_FALSE(pf::set_nonblocking(server.get(), true));
  std::array<std::byte, 64> buf{};
  auto empty = pf::recv(server.get(), buf);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(pf::would_block(empty.error()));
  EXPECT_EQ(empty.error(), std::errc::resource_unavailable_try_again);
  EXPECT_FALSE(pf::would_block(pf::os_error(ECONNRESET)));

  auto sent = pf::send(client.get(), bytes_of("hello"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent.value(), 5u);
  ASSERT_FALSE(pf::set_nonblocking(server.get(), false));
  auto n = pf::recv(server.get(), buf);
  ASSERT_TRUE(n);
  EXPECT_EQ(text_of(std::span(buf).first(n.value())), "hello");

  client.reset();
  auto eof = pf::recv(server.get(), buf);
  ASSERT_TRUE(eof);
  EXPECT_EQ(eof.value(), 0u);
  // Writing to the closed peer is an error, not SIGPIPE.
  std::error_code ec;
  for (int i = 0; i < 100 && !ec; ++i) ec = pf::send(server.get(), bytes_of("late")).error();
  EXPECT_TRUE(ec == std::errc::broken_pipe || ec == std::errc::connection_reset) << ec.message();
}

TEST_P(Families, ConnectToClosedPortIsRefused) {
  LOOPBACK_OR_SKIP(lo, GetParam());
  SocketAddr gone;
  {
    auto l = pf::tcp_listen(lo, 1);
    ASSERT_TRUE(l);
    gone = pf::local_addr(l.value().get()).value();
  }
  const auto t0 = Clock::now();
  auto c = pf::tcp_connect(gone, 5s);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), std::errc::connection_refused) << c.error().message();
  EXPECT_EQ(c.error().category(), std::system_category());
  EXPECT_LT(Clock::now() - t0, 4s);
}

TEST_P(Families, ConnectStartEndsOnTheCallersOwnWait) {
  LOOPBACK_OR_SKIP(lo, GetParam());
  auto l = pf::tcp_listen(lo, 4);
  ASSERT_TRUE(l);
  const SocketAddr open = pf::local_addr(l.value().get()).value();
  SocketAddr gone;
  {
    auto closed = pf::tcp_listen(lo, 1);
    ASSERT_TRUE(closed);
    gone = pf::local_addr(closed.value().get()).value();
  }
  struct Case {
    SocketAddr to;
    std::error_code want;
  } cases[] = {{open, {}}, {gone, pf::os_error(ECONNREFUSED)}};
  for (const Case& c : cases) {
    auto started = pf::tcp_connect_start(c.to);
    ASSERT_TRUE(started) << started.error().message();
    const int fd = started.value().fd.get();
    EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    if (!started.value().connected) {
      ASSERT_FALSE(pf::wait_ready(fd, POLLOUT, kestrune::time_util::deadline_after(5s)));
    }
    EXPECT_EQ(pf::connect_result(fd), c.want) << c.to.to_string();
  }
  EXPECT_EQ(pf::connect_result(-1), std::errc::bad_file_descriptor);
}

// A connected pair on loopback: the client from tcp_connect (blocking), the
// server end as accepted.
struct Pair {
  Fd client, server;
};

Pair tcp_pair(const SocketAddr& lo) {
  auto l = pf::tcp_listen(lo, 1);
  EXPECT_TRUE(l);
  auto c = pf::tcp_connect(pf::local_addr(l.value().get()).value(), 5s);
  EXPECT_TRUE(c);
  Pair p{std::move(c).value(), Fd(::accept4(l.value().get(), nullptr, nullptr, SOCK_CLOEXEC))};
  EXPECT_TRUE(p.server);
  return p;
}

TEST(Socket, PiecesGoOutAsOneStreamInOrder) {
  Pair p = tcp_pair(addr("127.0.0.1"));
  const std::string many(64, 'x');
  struct Case {
    std::vector<std::string> pieces;
  } cases[] = {
      {{"one"}},
      {{"", "ab", "", "c"}},
      {{"{\"Command\":\"FRC_GetStatus\"}\r\n", "{\"Command\":\"FRC_ReadDIN\"}\r\n"}},
      {std::vector<std::string>(64, "y")},
      {{many, "", many}},
  };
  for (const Case& c : cases) {
    std::vector<iovec> iov;
    std::string whole;
    for (const std::string& s : c.pieces) {
      iov.push_back(iovec{const_cast<char*>(s.data()), s.size()});
      whole += s;
    }
    auto sent = pf::send_pieces(p.client.get(), iov, pf::Wait::Never);
    ASSERT_TRUE(sent) << sent.error().message();
    EXPECT_EQ(sent.value(), whole.size());
    std::string got(whole.size(), '\0');
    std::size_t at = 0;
    while (at < got.size()) {
      auto n = pf::recv(p.server.get(), std::as_writable_bytes(std::span(got).subspan(at)));
      ASSERT_TRUE(n && n.value() > 0);
      at += n.value();
    }
    EXPECT_EQ(got, whole);
  }
}

TEST(Socket, NeverWaitingCallsOnABlockingSocketGiveWouldBlock) {
  Pair p = tcp_pair(addr("127.0.0.1"));
  ASSERT_EQ(::fcntl(p.client.get(), F_GETFL) & O_NONBLOCK, 0);
  ASSERT_FALSE(pf::set_recv_timeout(p.client.get(), 5s));
  std::array<std::byte, 16> buf{};
  const auto t0 = Clock::now();
  auto r = pf::recv(p.client.get(), buf, pf::Wait::Never);
  ASSERT_FALSE(r);
  EXPECT_TRUE(pf::would_block(r.error())) << r.error().message();
  EXPECT_LT(Clock::now() - t0, 1s);

  // A full socket takes part of what is offered, then nothing, at once.
  const std::vector<char> block(1 << 16, 'z');
  const iovec iov[] = {{const_cast<char*>(block.data()), block.size()},
                       {const_cast<char*>(block.data()), block.size()}};
  std::size_t total = 0;
  std::error_code ec;
  for (int i = 0; i < 10000 && !ec; ++i) {
    auto k = pf::send_pieces(p.client.get(), iov, pf::Wait::Never);
    if (k) total += k.value();
    ec = k.error();
  }
  EXPECT_TRUE(pf::would_block(ec)) << ec.message();
  EXPECT_GT(total, 0u);
  auto plain = pf::send(p.client.get(), std::as_bytes(std::span(block)), pf::Wait::Never);
  ASSERT_FALSE(plain);
  EXPECT_TRUE(pf::would_block(plain.error()));
}

TEST(Socket, ShutdownEndsBothDirections) {
  Pair p = tcp_pair(addr("127.0.0.1"));
  pf::shutdown(p.client.get());
  std::array<std::byte, 16> buf{};
  auto eof = pf::recv(p.server.get(), buf);
  ASSERT_TRUE(eof);
  EXPECT_EQ(eof.value(), 0u);
  auto own = pf::recv(p.client.get(), buf);
  ASSERT_TRUE(own);
  EXPECT_EQ(own.value(), 0u);
}

TEST(Socket, DatagramBatchWithKernelTimes) {
  Bound rx = udp_on(addr("127.0.0.1"));
  Bound tx = udp_on(addr("127.0.0.1"));
  ASSERT_FALSE(pf::enable_rx_timestamps(rx.fd.get()));
  constexpr std::size_t kSlots = 4;
  std::array<std::array<char, 8>, kSlots> data{};
  std::array<iovec, kSlots> iov{};
  std::array<mmsghdr, kSlots> msgs{};
  struct alignas(cmsghdr) Control {
    unsigned char bytes[CMSG_SPACE(sizeof(timespec))];
  };
  std::array<Control, kSlots> control{};
  auto arm = [&] {
    for (std::size_t i = 0; i < kSlots; ++i) {
      iov[i] = iovec{data[i].data(), data[i].size()};
      msgs[i] = mmsghdr{};
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
      msgs[i].msg_hdr.msg_control = control[i].bytes;
      msgs[i].msg_hdr.msg_controllen = sizeof control[i].bytes;
    }
  };
  arm();
  auto none = pf::recv_batch(rx.fd.get(), msgs);
  ASSERT_FALSE(none);
  EXPECT_TRUE(pf::would_block(none.error()));

  // Fewer queued than slots, then more: each call takes what fits.
  struct Case {
    std::vector<std::string_view> sent;
    std::size_t got;
  } cases[] = {{{"a", "bb", "ccc"}, 3}, {{"1", "2", "3", "4", "5", "6"}, 4}};
  for (const Case& c : cases) {
    for (std::string_view d : c.sent) ASSERT_TRUE(pf::send_to(tx.fd.get(), bytes_of(d), rx.at));
    ASSERT_FALSE(pf::wait_ready(rx.fd.get(), POLLIN, kestrune::time_util::deadline_after(5s)));
    std::this_thread::sleep_for(20ms);  // the rest of the datagrams queued too
    arm();
    auto n = pf::recv_batch(rx.fd.get(), msgs);
    ASSERT_TRUE(n) << n.error().message();
    ASSERT_EQ(n.value(), c.got);
    for (std::size_t i = 0; i < c.got; ++i) {
      EXPECT_EQ(std::string_view(data[i].data(), msgs[i].msg_len), c.sent[i]);
      const cmsghdr* cm = CMSG_FIRSTHDR(&msgs[i].msg_hdr);
      ASSERT_NE(cm, nullptr);
      EXPECT_EQ(cm->cmsg_level, SOL_SOCKET);
      EXPECT_EQ(cm->cmsg_type, SCM_TIMESTAMPNS);
    }
    while (pf::recv_batch(rx.fd.get(), msgs)) arm();  // what the batch left
  }
  EXPECT_EQ(pf::enable_rx_timestamps(-1), std::errc::bad_file_descriptor);
}

TEST(Socket, ConnectTimesOutWhenTheListenerQueueIsFull) {
  // Linux drops SYNs to a listener whose accept queue is full, so a connect
  // to one that never accepts stays pending until our deadline.
  auto l = pf::tcp_listen(addr("127.0.0.1"), 0);
  ASSERT_TRUE(l);
  auto at = pf::local_addr(l.value().get());
  ASSERT_TRUE(at);
  std::vector<Fd> held;
  for (int i = 0; i < 16; ++i) {
    const auto t0 = Clock::now();
    auto c = pf::tcp_connect(at.value(), 200ms);
    const auto took = Clock::now() - t0;
    if (c) {
      held.push_back(std::move(c).value());
      continue;
    }
    EXPECT_EQ(c.error(), std::errc::timed_out) << c.error().message();
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 3s);
    return;
  }
  GTEST_SKIP() << "the kernel accepted every connection; no timeout to observe";
}

TEST(Socket, ConnectedSocketIsBlockingAndOptionsApply) {
  auto l = pf::tcp_listen(addr("127.0.0.1"), 1);
  ASSERT_TRUE(l);
  auto c = pf::tcp_connect(pf::local_addr(l.value().get()).value(), 5s);
  ASSERT_TRUE(c);
  const int fd = c.value().get();
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

  ASSERT_FALSE(pf::set_nonblocking(fd, true));
  EXPECT_NE(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ASSERT_FALSE(pf::set_nonblocking(fd, false));
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);

  ASSERT_FALSE(pf::set_nodelay(fd, true));
  int v = 0;
  socklen_t len = sizeof v;
  ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len), 0);
  EXPECT_NE(v, 0);

  // The kernel keeps these in scheduler ticks, so read-back is only close.
  struct Case {
    std::chrono::nanoseconds set;
    long min_us, max_us;
  };
  for (const Case& c : {Case{1500ms, 1'500'000, 1'520'000}, Case{100ns, 1, 20'000},
                        Case{0ns, 0, 0}}) {
    ASSERT_FALSE(pf::set_send_timeout(fd, c.set));
    ASSERT_FALSE(pf::set_recv_timeout(fd, c.set));
    for (int opt : {SO_SNDTIMEO, SO_RCVTIMEO}) {
      timeval tv{};
      len = sizeof tv;
      ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, opt, &tv, &len), 0);
      const long us = static_cast<long>(tv.tv_sec) * 1'000'000 + static_cast<long>(tv.tv_usec);
      EXPECT_GE(us, c.min_us) << c.set.count() << "ns";
      EXPECT_LE(us, c.max_us) << c.set.count() << "ns";
    }
  }
  EXPECT_EQ(pf::set_recv_timeout(fd, -1ms), std::errc::invalid_argument);

  // A receive timeout makes a blocking read give up, with the would-block code.
  ASSERT_FALSE(pf::set_recv_timeout(fd, 30ms));
  std::array<std::byte, 4> buf{};
  const auto t0 = Clock::now();
  auto r = pf::recv(fd, buf);
  ASSERT_FALSE(r);
  EXPECT_TRUE(pf::would_block(r.error())) << r.error().message();
  EXPECT_GE(Clock::now() - t0, 25ms);

  EXPECT_EQ(pf::set_nodelay(-1, true), std::errc::bad_file_descriptor);
}

TEST(Socket, ReceiveBufferGrowsAsFarAsTheSystemLets) {
  Bound rx = udp_on(addr("127.0.0.1"));
  int before = 0;
  socklen_t len = sizeof before;
  ASSERT_EQ(::getsockopt(rx.fd.get(), SOL_SOCKET, SO_RCVBUF, &before, &len), 0);
  const std::size_t grown = pf::enlarge_recv_buffer(rx.fd.get(), 8u << 20);
  EXPECT_GE(grown, static_cast<std::size_t>(before));
  int now = 0;
  ASSERT_EQ(::getsockopt(rx.fd.get(), SOL_SOCKET, SO_RCVBUF, &now, &len), 0);
  EXPECT_EQ(grown, static_cast<std::size_t>(now));
  // Any size may be asked for; what the kernel refuses is no error.
  EXPECT_GT(pf::enlarge_recv_buffer(rx.fd.get(), std::size_t(1) << 40), 0u);
  EXPECT_EQ(pf::enlarge_recv_buffer(-1, 1 << 20), 0u);
}

TEST(Socket, BindErrorsAndLocalAddress) {
  Bound a = udp_on(addr("127.0.0.1"));
  EXPECT_EQ(a.at.ip_text(), "127.0.0.1");
  auto port = pf::local_port(a.fd.get());
  ASSERT_TRUE(port);
  EXPECT_EQ(port.value(), a.at.port());

  struct Case {
    SocketAddr at;
    std::errc want;
  } cases[] = {
      {a.at, std::errc::address_in_use},
      {addr("192.0.2.1"), std::errc::address_not_available},  // not an address of this host
  };
  for (const Case& c : cases) {
    auto b = pf::udp_bind(c.at);
    ASSERT_FALSE(b) << c.at.to_string();
    EXPECT_EQ(b.error(), c.want) << c.at.to_string() << ": " << b.error().message();
  }

  Bound any = udp_on(SocketAddr::unspecified(IpFamily::v4));
  EXPECT_TRUE(any.at.is_unspecified());
  EXPECT_NE(any.at.port(), 0);
  EXPECT_EQ(pf::local_addr(-1).error(), std::errc::bad_file_descriptor);
}

TEST(OsError, TextForm) {
  EXPECT_EQ(pf::os_error_text(EINVAL), "Invalid argument (os error 22)");
  EXPECT_EQ(pf::error_text(pf::os_error(ECONNREFUSED)), "Connection refused (os error 111)");
  EXPECT_EQ(pf::error_text(std::error_code(EAI_NONAME, pf::resolver_category())),
            gai_strerror(EAI_NONAME));
}

}  // namespace
