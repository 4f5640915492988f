#include "hspo/thread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/socket.hpp"
#include "runtime/log.hpp"

using namespace std::chrono_literals;
using namespace kestrune::hspo;
using kestrune::sync::RecvStatus;
using kestrune::platform::SocketAddr;
namespace platform = kestrune::platform;
namespace runtime = kestrune::runtime;
namespace time_util = kestrune::time_util;

namespace {

namespace sync = kestrune::sync;

// For literals that are known to parse: the result is dereferenced without a check.
SocketAddr ip(const char* text) { return *SocketAddr::parse(text); }

const runtime::Duration kTimeout{0, 16'000'000};

// A fake controller: a UDP socket bound to one loopback source address.
class Sender {
 public:
  // The source carries no port, so the system picks a free one, and two senders on the same
  // address differ only in their port.
  explicit Sender(const char* source, std::uint16_t to_port, const char* to = "127.0.0.1")
      : fd_(std::move(platform::udp_bind(ip(source))).value()), to_(ip(to).with_port(to_port)) {}

  void send(std::span<const std::uint8_t> bytes) {
    auto r = platform::send_to(fd_.get(), std::as_bytes(bytes), to_);
    // ASSERT_TRUE returns from this helper only, so the calling test goes on after a failed send.
    ASSERT_TRUE(r) << r.error().message();
  }
  void tcp(std::uint32_t index, std::uint32_t clock = 0) {
    TcpPacket p;
    p.index = index;
    p.clock = clock;
    // x repeats the index, so a test can check that the body arrived along with the header.
    p.x = static_cast<float>(index);
    send(encode(p));
  }

 private:
  platform::Fd fd_;
  SocketAddr to_;
};

// Waits for one packet and returns nullopt for a timeout and a closed channel alike. Tests that
// expect nothing pass a short wait, since they always use it up.
template <class P>
std::optional<P> next(const ReaderEnd<P>& end, std::chrono::milliseconds wait = 2000ms) {
  P p;
  if (end.rx.recv_until(p, time_util::deadline_after(wait)) != RecvStatus::Ok) return std::nullopt;
  return p;
}

class BrokerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kestrune::log::setup_from("off", "1");
    // With no port given the system picks a free one, so the tests need no fixed port;
    // local_port() then tells the senders where to aim.
    broker_ = Broker::start(ip("127.0.0.1"), std::nullopt);
    ASSERT_TRUE(broker_);
    port_ = broker_->local_port();
    ASSERT_NE(port_, 0);
  }

  ReceiverEnds receiver(const char* addr, std::size_t capacity = 128, runtime::Duration timeout = kTimeout) {
    auto [reg, ends] = make_receiver(ip(addr), capacity, timeout, broker_->life());
    EXPECT_TRUE(broker_->post(std::move(reg)));
    // The move is needed because ends is a structured binding, which a return statement does not
    // move by itself.
    return std::move(ends);
  }

  // The broker has taken every registration posted so far once a packet
  // sent after them arrives; this sends probes until one does.
  void sync(Sender& s, const ReaderEnd<TcpPacket>& end) {
    // A packet sent before the broker knows the receiver never reaches it, so one probe is not
    // enough. 200 tries of 10 ms allow about two seconds.
    for (int i = 0; i < 200; ++i) {
      s.tcp(0);
      if (next(end, 10ms)) {
        drain(end);  // a late probe must not pass for a packet of the test
        return;
      }
    }
    FAIL() << "no probe arrived";
  }

  template <class P>
  static void drain(const ReaderEnd<P>& end) {
    // The pause lets probes still on their way arrive before the channel is emptied.
    std::this_thread::sleep_for(20ms);
    P p;
    while (end.rx.try_recv(p) == RecvStatus::Ok) {
    }
  }

  // Locals of a test body, such as receivers and senders, are destroyed before the fixture, so the
  // broker outlives them.
  std::unique_ptr<Broker> broker_;
  std::uint16_t port_ = 0;
};

}  // namespace

TEST(HspoAddress, ParseSocketAddr) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: refused
  };
  // Leading zeros in the port are accepted and dropped (00080 becomes 80), but a sign, a blank, a
  // missing port or one above 65535 is refused. IPv6 needs brackets, IPv4 must not have them, and
  // host names are not looked up.
  const Case cases[] = {
      {"127.0.0.1:8000", "127.0.0.1:8000"},
      {"0.0.0.0:0", "0.0.0.0:0"},
      {"[::1]:65535", "[::1]:65535"},
      {"[::]:80", "[::]:80"},
      {"[::ffff:1.2.3.4]:7", "[::ffff:1.2.3.4]:7"},
      {"10.0.0.1:00080", "10.0.0.1:80"},
      {"127.0.0.1", nullptr},
      {"127.0.0.1:", nullptr},
      {"127.0.0.1:65536", nullptr},
      {"127.0.0.1:-1", nullptr},
      {"127.0.0.1:+1", nullptr},
      {"127.0.0.1:8 ", nullptr},
      {" 127.0.0.1:8", nullptr},
      {"localhost:80", nullptr},
      {"::1:80", nullptr},
      {"[127.0.0.1]:80", nullptr},
      {"[::1]", nullptr},
      {"[::1]80", nullptr},
      {"10.0.0.300:1", nullptr},
      {"nonsense", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto a = parse_socket_addr(c.text);
    if (c.shown == nullptr) {
      EXPECT_FALSE(a) << c.text;
    } else {
      ASSERT_TRUE(a) << c.text;
      EXPECT_EQ(a->to_string(), c.shown);
    }
  }
}

// A dual-stack socket reports an IPv4 sender as ::ffff:a.b.c.d, so the mapped and the plain form
// must give the same key. The port is dropped because a controller is known by its address alone.
TEST(HspoAddress, RouteKeyIsTheIpAlone) {
  EXPECT_EQ(route_key(ip("10.0.0.5").with_port(9)), ip("10.0.0.5"));
  EXPECT_EQ(route_key(ip("::ffff:10.0.0.5")), ip("10.0.0.5"));
  EXPECT_TRUE(route_key(ip("::ffff:10.0.0.5")).is_v4());
  EXPECT_EQ(route_key(ip("fe80::1")), ip("fe80::1"));
  EXPECT_NE(route_key(ip("::10.0.0.5")), ip("10.0.0.5"));  // only the mapped form is IPv4
}

TEST_F(BrokerTest, RoutesBySourceAddressToEveryReceiverOfIt) {
  auto a1 = receiver("127.0.0.2");
  auto a2 = receiver("127.0.0.2");
  auto b = receiver("127.0.0.3");
  Sender s2("127.0.0.2", port_);
  Sender s3("127.0.0.3", port_);
  sync(s2, a1.tcp);
  // a2 is registered for the same address and has received the probes too, so it has to be emptied
  // as well.
  drain(a2.tcp);
  sync(s3, b.tcp);
  s2.tcp(7, 70);
  s3.tcp(9, 90);
  for (const ReceiverEnds* e : {&a1, &a2}) {
    const auto p = next(e->tcp);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->index, 7u);
    EXPECT_EQ(p->x, 7.0f);
  }
  const auto q = next(b.tcp);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->index, 9u);
  // Each channel held exactly one packet: nothing came twice, and nothing crossed over from the
  // other address.
  EXPECT_FALSE(next(a1.tcp, 50ms));
  EXPECT_FALSE(next(b.tcp, 10ms));
}

TEST_F(BrokerTest, SenderPortIsIgnored) {
  auto r = receiver("127.0.0.2");
  Sender one("127.0.0.2", port_);
  Sender two("127.0.0.2", port_);
  sync(one, r.tcp);
  one.tcp(1, 8);
  two.tcp(2, 16);
  EXPECT_EQ(next(r.tcp)->index, 1u);
  EXPECT_EQ(next(r.tcp)->index, 2u);
}

TEST_F(BrokerTest, FullChannelKeepsTheNewest) {
  // Registered first, so it is served before the probe of each packet.
  auto r = receiver("127.0.0.2", 2);
  auto probe = receiver("127.0.0.2");
  Sender s("127.0.0.2", port_);
  sync(s, probe.tcp);
  drain(r.tcp);
  for (std::uint32_t i = 1; i <= 3; ++i) s.tcp(i, 8 * i);
  // Once the probe has the third packet, r has been offered all three. Reading r sooner would free
  // a slot and could let packet 1 survive. With capacity 2, packet 1 is pushed out and 2 and 3
  // remain.
  for (std::uint32_t i = 1; i <= 3; ++i) ASSERT_TRUE(next(probe.tcp)) << i;
  EXPECT_EQ(next(r.tcp)->index, 2u);
  EXPECT_EQ(next(r.tcp)->index, 3u);
  EXPECT_FALSE(next(r.tcp, 20ms));
}

TEST_F(BrokerTest, DatagramLongerThanTheBufferIsDropped) {
  auto r = receiver("127.0.0.2");
  Sender s("127.0.0.2", port_);
  sync(s, r.tcp);
  // The one that fits goes last, so its arrival shows that the two longer ones were dropped and
  // are not merely late. The length doubles as the index to tell them apart.
  for (std::size_t len : {kDatagramBuffer + 1, std::size_t{4000}, kDatagramBuffer}) {
    TcpPacket p;
    p.index = static_cast<std::uint32_t>(len);
    p.clock = static_cast<std::uint32_t>(len);
    std::vector<std::uint8_t> d(len, 0);
    const auto b = encode(p);
    // The packet stands at the front and zeros fill the rest, so this also shows that extra bytes
    // behind a packet do not spoil it.
    std::memcpy(d.data(), b.data(), b.size());
    s.send(d);
  }
  const auto p = next(r.tcp);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->index, kDatagramBuffer);  // only the one that fit
  EXPECT_FALSE(next(r.tcp, 20ms));
}

// All three kinds come from one sender to one port, so the broker has to tell them apart by the
// datagram's contents.
TEST_F(BrokerTest, KindsGoToTheirChannels) {
  auto r = receiver("127.0.0.2");
  Sender s("127.0.0.2", port_);
  sync(s, r.tcp);
  JointPacket j;
  j.index = 5;
  j.joints[8] = 9.5f;
  s.send(encode(j));
  VarPacket v;
  v.index = 6;
  v.data[9] = -1.0f;
  s.send(encode(v));
  EXPECT_EQ(next(r.joint)->joints[8], 9.5f);
  EXPECT_EQ(next(r.var)->data[9], -1.0f);
  EXPECT_FALSE(next(r.tcp, 10ms));
}

TEST_F(BrokerTest, ArrivalTimeIsTheKernelStamp) {
  auto r = receiver("127.0.0.2");
  Sender s("127.0.0.2", port_);
  sync(s, r.tcp);
  const auto before = time_util::now();
  s.tcp(100, 5000);
  const auto p = next(r.tcp);
  const auto after = time_util::now();
  ASSERT_TRUE(p);
  // The arrival time is not part of the packet. It is looked up in the state shared with the
  // broker, by index and clock together.
  const auto at = r.tcp.state->received_at(p->index, p->clock);
  // Ten ticks make one microsecond. The stamp may have been cut to a whole microsecond and so lie
  // just before the first clock reading, which the added 10 allows for.
  ASSERT_TRUE(at);
  // Microsecond resolution: the stamp lies within the send and the take, to the microsecond.
  EXPECT_GE(at->ticks + 10, before.ticks);
  EXPECT_LE(at->ticks, after.ticks);
}

TEST_F(BrokerTest, AbandonedRegistrationIsDropped) {
  auto r = receiver("127.0.0.2");
  Sender s("127.0.0.2", port_);
  sync(s, r.tcp);
  // An uncounted end does not keep the registration alive, but shows when
  // the broker lets its sending end go.
  auto watch = r.tcp.rx.clone(sync::ReceiverRole::Uncounted);
  r = ReceiverEnds{};
  // The broker notices the abandoned receiver in its own time, so this polls for up to two
  // seconds.
  for (int i = 0; i < 400 && !watch.is_closed(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(watch.is_closed());
}

TEST_F(BrokerTest, ChannelOutlivesItsReceiver) {
  auto r = receiver("127.0.0.2");
  Sender s("127.0.0.2", port_);
  sync(s, r.tcp);
  // Unlike the uncounted end in the test above, a counted clone keeps the registration alive after
  // the receiver itself is gone.
  ReaderEnd<TcpPacket> kept{r.tcp.rx.clone(sync::ReceiverRole::Counted), r.tcp.state};
  r = ReceiverEnds{};
  std::this_thread::sleep_for(40ms);  // a few scans
  s.tcp(3, 24);
  EXPECT_EQ(next(kept)->index, 3u);
}

TEST_F(BrokerTest, StopWakesTheThreadAndClosesEverything) {
  // With a 60 s timeout an idle broker would not wake by itself during the test, so a quick finish
  // proves that request_stop wakes it.
  auto r = receiver("127.0.0.2", 16, runtime::Duration{60, 0});
  Sender s("127.0.0.2", port_);
  sync(s, r.tcp);
  s.tcp(1, 8);
  ASSERT_TRUE(next(r.tcp));
  EXPECT_TRUE(r.is_connected());
  s.tcp(2, 16);
  // Waits until packet 2 is buffered without taking it, so the stop happens with an unread packet
  // in the channel.
  for (int i = 0; i < 200 && r.tcp.rx.size() == 0; ++i) std::this_thread::sleep_for(1ms);
  const auto t0 = std::chrono::steady_clock::now();
  broker_->request_stop();
  EXPECT_FALSE(r.is_connected());  // at once, not when the thread gets there
  ASSERT_TRUE(broker_->finished().wait_for(1s));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
  EXPECT_FALSE(r.connected->load());
  EXPECT_EQ(next(r.tcp)->index, 2u);  // what was buffered is still there
  TcpPacket p;
  // Closed comes only after the buffered packet has been read, and at once rather than after the 5
  // s deadline.
  EXPECT_EQ(r.tcp.rx.recv_until(p, time_util::deadline_after(5s)), RecvStatus::Closed);
  auto [reg, ends] = make_receiver(ip("127.0.0.2"), 1, kTimeout, broker_->life());
  EXPECT_FALSE(broker_->post(std::move(reg)));
  broker_->join();
  EXPECT_FALSE(broker_->errored());
  EXPECT_FALSE(broker_->fault());
}

TEST_F(BrokerTest, BusyPortFailsTheSetUp) {
  std::optional<kestrune::ThreadSetupError> err;
  // The fixture's broker already holds this port, so start returns no broker and puts the reason
  // into err.
  auto second = Broker::start(ip("127.0.0.1").with_port(port_), std::nullopt, &err);
  EXPECT_FALSE(second);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, kestrune::ThreadSetupErrorKind::FailedSocketBinding);
  EXPECT_EQ(err->text(), "Failed to bind socket");
}

TEST(HspoBroker, DualStackListenerMatchesIpv4Receivers) {
  kestrune::log::setup_from("off", "1");
  auto broker = Broker::start(*SocketAddr::parse("::"), std::nullopt);
  ASSERT_TRUE(broker);
  auto [reg, ends] = make_receiver(ip("127.0.0.2"), 8, kTimeout, broker->life());
  ASSERT_TRUE(broker->post(std::move(reg)));
  // Both spellings lead to the same route key, so one IPv4 sender must reach both receivers.
  auto [reg6, ends6] = make_receiver(ip("::ffff:127.0.0.2"), 8, kTimeout, broker->life());
  ASSERT_TRUE(broker->post(std::move(reg6)));
  Sender s("127.0.0.2", broker->local_port());
  std::optional<TcpPacket> p;
  // There is no fixture here to wait for the registration, so packets are sent until the first one
  // comes through.
  for (int i = 0; i < 200 && !p; ++i) {
    s.tcp(1, 8);
    p = next(ends.tcp, 10ms);
  }
  ASSERT_TRUE(p);
  EXPECT_TRUE(next(ends6.tcp));
}

TEST(HspoBroker, ZeroTimeoutDoesNotSpin) {
  kestrune::log::setup_from("off", "1");
  auto broker = Broker::start(ip("127.0.0.1"), std::nullopt);
  ASSERT_TRUE(broker);
  auto [reg, ends] = make_receiver(ip("127.0.0.2"), 8, runtime::Duration{0, 0}, broker->life());
  ASSERT_TRUE(broker->post(std::move(reg)));
  timespec c0{}, c1{};
  // This clock adds up the CPU time of all threads in the process, so it shows the broker's use
  // while this thread sleeps.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c0);
  std::this_thread::sleep_for(300ms);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &c1);
  const double cpu = static_cast<double>(c1.tv_sec - c0.tv_sec) + static_cast<double>(c1.tv_nsec - c0.tv_nsec) / 1e9;
  // A spinning thread would use the whole 0.3 s; 1 ms polls cost far less.
  EXPECT_LT(cpu, 0.1);
}
