#include "platform/poller.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/channel.hpp"
#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/socket.hpp"
#include "runtime/time_util.hpp"

namespace {

namespace pf = kestrune::platform;
namespace tu = kestrune::time_util;
using pf::Channel;
using pf::Event;
using pf::Fd;
using pf::Interest;
using pf::Poller;
using pf::RecvStatus;
using pf::SendStatus;
using pf::Waker;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Poller make_poller() {
  auto p = Poller::create();
  EXPECT_TRUE(p) << p.error().message();
  return std::move(p).value();
}

// A connected loopback pair: client side and accepted server side.
struct TcpPair {
  Fd listener, client, server;
};

TcpPair tcp_pair() {
  TcpPair p;
  auto l = pf::tcp_listen("127.0.0.1", 0, 16);
  EXPECT_TRUE(l) << l.error().message();
  p.listener = std::move(l).value();
  auto port = pf::local_port(p.listener.get());
  EXPECT_TRUE(port);
  auto c = pf::tcp_connect("127.0.0.1", port.value(), 5s);
  EXPECT_TRUE(c) << c.error().message();
  p.client = std::move(c).value();
  p.server = Fd(::accept4(p.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  EXPECT_TRUE(p.server);
  return p;
}

// ---- poller and waker -------------------------------------------------

TEST(Poller, WakerWakesPollFromAnotherThread) {
  Poller poller = make_poller();
  auto waker = Waker::create(poller, 1);
  ASSERT_TRUE(waker);
  std::shared_ptr<Waker> w = waker.value();
  EXPECT_EQ(w->token(), 1u);

  std::thread t([w] {
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(w->wake());
  });
  std::array<Event, 4> ev{};
  const auto t0 = Clock::now();
  auto n = poller.poll(ev, 10s);
  t.join();
  ASSERT_TRUE(n);
  ASSERT_EQ(n.value(), 1u);
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_EQ(ev[0].token, 1u);
  EXPECT_TRUE(ev[0].readable());

  // Wakes coalesce until drained; after the drain the token goes quiet.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(w->wake());
  n = poller.poll(ev, 0ms);
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value(), 1u);
  w->drain();
  n = poller.poll(ev, 0ms);
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value(), 0u);
}

TEST(Poller, TimeoutsAndBadBuffer) {
  Poller poller = make_poller();
  std::array<Event, 4> ev{};
  struct Case {
    std::chrono::nanoseconds timeout;
    std::chrono::nanoseconds at_least;
  };
  // Sub-millisecond timeouts round up rather than turning into a busy poll.
  for (const Case& c : {Case{30ms, 30ms}, Case{100us, 100us}, Case{0ns, 0ns}}) {
    const auto t0 = Clock::now();
    auto n = poller.poll(ev, c.timeout);
    ASSERT_TRUE(n);
    EXPECT_EQ(n.value(), 0u);
    EXPECT_GE(Clock::now() - t0, c.at_least);
  }
  auto bad = poller.poll(std::span<Event>{}, 0ms);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), std::errc::invalid_argument);
}

void on_signal(int) {}

TEST(Poller, SignalInterruptionGivesNoEvents) {
  struct sigaction sa {};
  sa.sa_handler = &on_signal;
  sigemptyset(&sa.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

  Poller poller = make_poller();
  std::atomic<bool> done{false};
  std::atomic<bool> got_zero{false};
  std::atomic<pthread_t> tid{};
  std::atomic<bool> started{false};
  std::thread t([&] {
    tid = pthread_self();
    started = true;
    std::array<Event, 4> ev{};
    auto n = poller.poll(ev, 30s);
    got_zero = n.ok() && n.value() == 0;
    done = true;
  });
  while (!started) std::this_thread::sleep_for(1ms);
  const auto t0 = Clock::now();
  // Repeat: the first signal may land before the thread is inside epoll_wait.
  while (!done && Clock::now() - t0 < 10s) {
    pthread_kill(tid.load(), SIGUSR1);
    std::this_thread::sleep_for(10ms);
  }
  t.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(got_zero);
  EXPECT_LT(Clock::now() - t0, 10s);
}

TEST(Poller, ReportsReadableSocketWithItsToken) {
  Poller poller = make_poller();
  TcpPair p = tcp_pair();
  constexpr std::uint64_t kToken = 0xDEADBEEFCAFEULL;
  ASSERT_FALSE(poller.add(p.server.get(), kToken, Interest::Readable));
  EXPECT_EQ(poller.add(p.server.get(), kToken, Interest::Readable), std::errc::file_exists);

  std::array<Event, 4> ev{};
  auto n = poller.poll(ev, 0ms);
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value(), 0u);

  ASSERT_EQ(::write(p.client.get(), "x", 1), 1);
  n = poller.poll(ev, 5s);
  ASSERT_TRUE(n);
  ASSERT_EQ(n.value(), 1u);
  EXPECT_EQ(ev[0].token, kToken);
  EXPECT_TRUE(ev[0].readable());
  EXPECT_FALSE(ev[0].writable());

  // Switching interest to writable under a new token.
  ASSERT_FALSE(poller.modify(p.server.get(), 5, Interest::Writable));
  n = poller.poll(ev, 5s);
  ASSERT_TRUE(n);
  ASSERT_EQ(n.value(), 1u);
  EXPECT_EQ(ev[0].token, 5u);
  EXPECT_TRUE(ev[0].writable());
  EXPECT_FALSE(ev[0].readable());

  // The peer going away shows as hangup.
  ASSERT_FALSE(poller.modify(p.server.get(), 6, Interest::Both));
  char c;
  ASSERT_EQ(::read(p.server.get(), &c, 1), 1);
  p.client.reset();
  n = poller.poll(ev, 5s);
  ASSERT_TRUE(n);
  ASSERT_EQ(n.value(), 1u);
  EXPECT_TRUE(ev[0].hangup());

  ASSERT_FALSE(poller.remove(p.server.get()));
  n = poller.poll(ev, 0ms);
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value(), 0u);
  EXPECT_EQ(poller.remove(p.server.get()), std::errc::no_such_file_or_directory);
}

TEST(Poller, UdpSocketReadable) {
  Poller poller = make_poller();
  auto rx = pf::udp_bind("127.0.0.1", 0);
  ASSERT_TRUE(rx) << rx.error().message();
  auto port = pf::local_port(rx.value().get());
  ASSERT_TRUE(port);
  EXPECT_NE(port.value(), 0);
  ASSERT_FALSE(poller.add(rx.value().get(), 3, Interest::Readable));

  auto tx = pf::udp_bind("127.0.0.1", 0);
  ASSERT_TRUE(tx);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port.value());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::sendto(tx.value().get(), "hi", 2, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 2);

  std::array<Event, 4> ev{};
  auto n = poller.poll(ev, 5s);
  ASSERT_TRUE(n);
  ASSERT_EQ(n.value(), 1u);
  EXPECT_EQ(ev[0].token, 3u);
  EXPECT_TRUE(ev[0].readable());
}

// ---- channel -----------------------------------------------------------

TEST(Channel, ManyProducersDeliverEverythingOnceInOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 5000;
  struct Case {
    const char* name;
    std::size_t capacity;  // 0: unbounded
  };
  for (const Case& c : {Case{"unbounded", 0}, Case{"bounded", 8}}) {
    auto ch = c.capacity == 0 ? std::make_shared<Channel<int>>()
                              : std::make_shared<Channel<int>>(c.capacity);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([ch, p] {
        for (int k = 0; k < kPerProducer; ++k) {
          int item = p * kPerProducer + k;
          SendStatus s;
          while ((s = ch->try_send(std::move(item))) == SendStatus::Full) std::this_thread::yield();
          ASSERT_EQ(s, SendStatus::Ok);
        }
      });
    }
    std::vector<int> count(kProducers * kPerProducer, 0);
    std::vector<int> last(kProducers, -1);
    bool ordered = true;
    int received = 0;
    while (received < kProducers * kPerProducer) {
      int v = -1;
      const RecvStatus s = ch->recv_until(v, tu::deadline_after(10s));
      ASSERT_EQ(s, RecvStatus::Ok) << c.name << " after " << received;
      ++count[static_cast<std::size_t>(v)];
      const int p = v / kPerProducer;
      if (v % kPerProducer <= last[p]) ordered = false;
      last[p] = v % kPerProducer;
      ++received;
    }
    for (auto& t : producers) t.join();
    int v;
    EXPECT_EQ(ch->try_recv(v), RecvStatus::Empty) << c.name;
    EXPECT_TRUE(ordered) << c.name << ": one producer's items came out of order";
    for (std::size_t i = 0; i < count.size(); ++i) ASSERT_EQ(count[i], 1) << c.name << " item " << i;
  }
}

TEST(Channel, BoundedTrySendFailsWhenFullAndKeepsTheItem) {
  Channel<std::unique_ptr<int>> ch(2);
  EXPECT_EQ(ch.capacity(), 2u);
  EXPECT_EQ(ch.try_send(std::make_unique<int>(1)), SendStatus::Ok);
  EXPECT_EQ(ch.try_send(std::make_unique<int>(2)), SendStatus::Ok);
  auto third = std::make_unique<int>(3);
  EXPECT_EQ(ch.try_send(std::move(third)), SendStatus::Full);
  ASSERT_NE(third, nullptr);  // NOLINT(bugprone-use-after-move): not consumed on failure
  EXPECT_EQ(*third, 3);

  std::unique_ptr<int> out;
  ASSERT_EQ(ch.try_recv(out), RecvStatus::Ok);
  EXPECT_EQ(*out, 1);
  EXPECT_EQ(ch.try_send(std::move(third)), SendStatus::Ok);
  EXPECT_EQ(ch.size(), 2u);
}

TEST(Channel, RecvUntilTimesOutAndWakesOnSend) {
  Channel<int> ch;
  int v = 0;
  EXPECT_EQ(ch.try_recv(v), RecvStatus::Empty);
  const auto t0 = Clock::now();
  EXPECT_EQ(ch.recv_until(v, tu::deadline_after(30ms)), RecvStatus::Timeout);
  EXPECT_GE(Clock::now() - t0, 30ms);
  EXPECT_EQ(ch.recv_until(v, tu::deadline_after(-1ms)), RecvStatus::Timeout);

  std::thread sender([&] {
    std::this_thread::sleep_for(20ms);
    ch.try_send(9);
  });
  const auto t1 = Clock::now();
  EXPECT_EQ(ch.recv_until(v, tu::deadline_after(10s)), RecvStatus::Ok);
  EXPECT_LT(Clock::now() - t1, 5s);
  EXPECT_EQ(v, 9);
  sender.join();
}

TEST(Channel, CloseRejectsSendsAndLetsTheReceiverDrain) {
  Channel<std::string> ch;
  EXPECT_EQ(ch.try_send(std::string("a")), SendStatus::Ok);
  EXPECT_EQ(ch.try_send(std::string("b")), SendStatus::Ok);
  ch.close();
  ch.close();  // idempotent
  EXPECT_TRUE(ch.is_closed());
  std::string late = "late";
  EXPECT_EQ(ch.try_send(std::move(late)), SendStatus::Closed);
  EXPECT_EQ(late, "late");  // NOLINT(bugprone-use-after-move)

  std::string out;
  ASSERT_EQ(ch.try_recv(out), RecvStatus::Ok);
  EXPECT_EQ(out, "a");
  ASSERT_EQ(ch.recv_until(out, tu::deadline_after(1s)), RecvStatus::Ok);
  EXPECT_EQ(out, "b");
  EXPECT_EQ(ch.try_recv(out), RecvStatus::Closed);
  const auto t0 = Clock::now();
  EXPECT_EQ(ch.recv_until(out, tu::deadline_after(10s)), RecvStatus::Closed);
  EXPECT_LT(Clock::now() - t0, 1s);
}

TEST(Channel, CloseWakesABlockedReceiver) {
  Channel<int> ch;
  std::thread closer([&] {
    std::this_thread::sleep_for(20ms);
    ch.close();
  });
  int v;
  const auto t0 = Clock::now();
  EXPECT_EQ(ch.recv(v), RecvStatus::Closed);
  EXPECT_LT(Clock::now() - t0, 5s);
  closer.join();
}

// ---- sockets -----------------------------------------------------------

std::uint16_t closed_port() {
  auto l = pf::tcp_listen("127.0.0.1", 0, 1);
  EXPECT_TRUE(l);
  auto port = pf::local_port(l.value().get());
  EXPECT_TRUE(port);
  return port.value();  // closed again when `l` goes
}

TEST(Socket, ConnectToClosedPortIsRefused) {
  const std::uint16_t port = closed_port();
  const auto t0 = Clock::now();
  auto c = pf::tcp_connect("127.0.0.1", port, 5s);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), std::errc::connection_refused) << c.error().message();
  EXPECT_EQ(c.error().category(), std::system_category());
  EXPECT_LT(Clock::now() - t0, 4s);
}

TEST(Socket, ConnectTimesOutWhenTheListenerQueueIsFull) {
  // Linux drops SYNs to a listener whose accept queue is full, so a connect
  // to one that never accepts stays pending until our deadline.
  auto l = pf::tcp_listen("127.0.0.1", 0, 0);
  ASSERT_TRUE(l);
  auto port = pf::local_port(l.value().get());
  ASSERT_TRUE(port);
  std::vector<Fd> held;
  for (int i = 0; i < 16; ++i) {
    const auto t0 = Clock::now();
    auto c = pf::tcp_connect("127.0.0.1", port.value(), 200ms);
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
  TcpPair p = tcp_pair();
  const int fd = p.client.get();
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

  // A receive timeout makes a blocking read give up.
  ASSERT_FALSE(pf::set_recv_timeout(fd, 30ms));
  char buf[4];
  const auto t0 = Clock::now();
  EXPECT_EQ(::recv(fd, buf, sizeof buf, 0), -1);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  EXPECT_GE(Clock::now() - t0, 25ms);

  EXPECT_EQ(pf::set_nodelay(-1, true), std::errc::bad_file_descriptor);
}

TEST(Socket, UdpBindToBusyPortFails) {
  auto a = pf::udp_bind("127.0.0.1", 0);
  ASSERT_TRUE(a);
  auto port = pf::local_port(a.value().get());
  ASSERT_TRUE(port);
  auto b = pf::udp_bind("127.0.0.1", port.value());
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error(), std::errc::address_in_use);
}

TEST(Fd, ClosesOnDestructionAndReset) {
  int raw[2];
  ASSERT_EQ(::pipe2(raw, O_CLOEXEC), 0);
  {
    Fd a(raw[0]);
    Fd b(raw[1]);
    Fd moved(std::move(a));
    EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.get(), raw[0]);
    b.reset();
    EXPECT_FALSE(b);
    EXPECT_EQ(::fcntl(raw[1], F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(raw[0], F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

TEST(OsError, TextForm) {
  EXPECT_EQ(pf::os_error_text(EINVAL), "Invalid argument (os error 22)");
  EXPECT_EQ(pf::error_text(pf::os_error(ECONNREFUSED)), "Connection refused (os error 111)");
  EXPECT_EQ(pf::error_text(std::error_code(EAI_NONAME, pf::resolver_category())),
            gai_strerror(EAI_NONAME));
}

}  // namespace
