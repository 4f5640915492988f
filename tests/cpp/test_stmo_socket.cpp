// The local-port search of the Stream Motion socket: a port lost between its
// probes and the real bind is passed over.  The hook before the real bind
// takes the port as another process could at that moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/socket.hpp"
#include "stmo/io_socket.hpp"

namespace {

namespace platform = kestrune::platform;
using kestrune::stmo::bind_local_port;
using platform::IpFamily;
using platform::SocketAddr;

std::uint16_t port_of(const platform::Fd& fd) { return platform::local_addr(fd.get()).value().port(); }

TEST(StmoLocalPort, APortTakenAfterItsProbesIsPassedOver) {
  std::vector<std::uint16_t> offered;
  std::optional<platform::Fd> taken;
  auto bound = bind_local_port(IpFamily::v4, [&](std::uint16_t port) {
    offered.push_back(port);
    if (taken) return;
    auto thief = platform::udp_bind(SocketAddr::unspecified(IpFamily::v4, port));
    ASSERT_TRUE(thief);
    taken = std::move(thief).value();
  });
  ASSERT_TRUE(bound) << bound.error().message();
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_GT(offered[1], offered[0]);
  EXPECT_GE(offered[0], 57000);
  EXPECT_EQ(port_of(bound.value()), offered[1]);

  // Held, the port fails its probes: it is not offered again.
  std::vector<std::uint16_t> again;
  auto next = bind_local_port(IpFamily::v4, [&](std::uint16_t port) { again.push_back(port); });
  ASSERT_TRUE(next);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0], offered[0]);
  EXPECT_NE(again[0], offered[1]);
  EXPECT_EQ(port_of(next.value()), again[0]);
}

TEST(StmoLocalPort, TheSocketIsOfTheControllersFamily) {
  auto v4 = bind_local_port(IpFamily::v4);
  ASSERT_TRUE(v4);
  EXPECT_EQ(platform::local_addr(v4.value().get()).value().family(), IpFamily::v4);
  auto v6 = bind_local_port(IpFamily::v6);
  if (!v6) GTEST_SKIP() << "no IPv6 here: " << v6.error().message();
  EXPECT_EQ(platform::local_addr(v6.value().get()).value().family(), IpFamily::v6);
  EXPECT_NE(port_of(v4.value()), port_of(v6.value()));
}

}  // namespace
