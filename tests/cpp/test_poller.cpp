/*
 * Exercises the poller, the channel and descriptor ownership with real threads, signals, sockets
 * and pipes. The poller tests register a descriptor under a token, provoke an event, and read the
 * token and flags back from an array the caller supplies. The channel tests move items between
 * threads and check order, capacity, deadlines and closing. Upper time limits lie far above the
 * expected delay, so a slow machine passes while a wait that ends only by its timeout fails.
 */
#include "platform/poller.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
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

#include "base/time_util.hpp"
#include "platform/error.hpp"
#include "platform/fd.hpp"
#include "platform/socket.hpp"
#include "sync/channel.hpp"

namespace {

namespace pf = kestrune::platform;
namespace tu = kestrune::time_util;
using kestrune::sync::Channel;
using pf::Event;
using pf::Fd;
using pf::Interest;
using pf::Poller;
using kestrune::sync::RecvStatus;
using kestrune::sync::SendStatus;
using pf::Waker;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

Poller make_poller() {
  auto p = Poller::create();
  // The message is streamed only when the check fails, so error() is not called on a good result.
  EXPECT_TRUE(p) << p.error().message();
  return std::move(p).value();
}

// A connected loopback pair: client side and accepted server side.
struct TcpPair {
  Fd listener, client, server;
};

// Builds the pair on one thread: the kernel completes the connection through the listen backlog,
// so tcp_connect can return before accept4 is called.
TcpPair tcp_pair() {
  TcpPair p;
  auto l = pf::tcp_listen(pf::SocketAddr::parse("127.0.0.1").value(), 16);
  EXPECT_TRUE(l) << l.error().message();
  p.listener = std::move(l).value();
  // The address was given without a port, so the one actually bound is read back for the client to
  // connect to.
  auto at = pf::local_addr(p.listener.get());
  EXPECT_TRUE(at);
  auto c = pf::tcp_connect(at.value(), 5s);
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

  // The lambda copies the shared_ptr, so the thread holds its own share of the waker while it
  // sleeps.
  std::thread t([w] {
    std::this_thread::sleep_for(20ms);
    // wake() gives back an error code, and false means no error. The checks on add, modify and
    // remove below read the same way.
    EXPECT_FALSE(w->wake());
  });
  std::array<Event, 4> ev{};
  const auto t0 = Clock::now();
  auto n = poller.poll(ev, 10s);
  // Joined before any ASSERT: a failed one returns from the test, and destroying a thread that is
  // still joinable ends the process.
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
  // The wake from the thread was not drained either, so four wakes in all show up as one event.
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
    // Only the lower bound is checked. A 100us wait may well last a millisecond, but it must not
    // end early.
    EXPECT_GE(Clock::now() - t0, c.at_least);
  }
  // An empty span has no room for even one event, which is refused as an argument error and not
  // reported as zero events.
  auto bad = poller.poll(std::span<Event>{}, 0ms);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), std::errc::invalid_argument);
}

// Does nothing, but has to exist: an ignored signal would not interrupt the wait, and the default
// action of SIGUSR1 ends the process.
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
    // Stored before started is set. The main thread reads tid only after it sees started, so it
    // never signals an id that was not filled in.
    tid = pthread_self();
    started = true;
    std::array<Event, 4> ev{};
    auto n = poller.poll(ev, 30s);
    // An interrupted wait must come back as success with no events. An EINTR passed on as an error
    // would leave this false.
    got_zero = n.ok() && n.value() == 0;
    done = true;
  });
  while (!started) std::this_thread::sleep_for(1ms);
  const auto t0 = Clock::now();
  // Repeat: the first signal may land before the thread is inside epoll_wait.
  while (!done && Clock::now() - t0 < 10s) {
    // Aimed at the polling thread, since a signal sent to the whole process could be handled by
    // another one. The id stays valid until the join, even if the thread has just finished.
    pthread_kill(tid.load(), SIGUSR1);
    std::this_thread::sleep_for(10ms);
  }
  t.join();
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_TRUE(got_zero);
  // Tells an interruption from a plain timeout, which also gives zero events: if no signal ended
  // the poll, the join would wait out its 30s and this check would fail.
  EXPECT_LT(Clock::now() - t0, 10s);
}

TEST(Poller, ReportsReadableSocketWithItsToken) {
  Poller poller = make_poller();
  TcpPair p = tcp_pair();
  // Needs 48 bits, so a token cut to 32 bits on its way through the kernel would not match.
  constexpr std::uint64_t kToken = 0xDEADBEEFCAFEULL;
  ASSERT_FALSE(poller.add(p.server.get(), kToken, Interest::Readable));
  // A descriptor can be registered only once per poller; its token and interest are changed
  // through modify().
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
  // One descriptor gives one event, with all the conditions that hold for it combined in its
  // flags.
  ASSERT_EQ(n.value(), 1u);
  EXPECT_TRUE(ev[0].hangup());

  ASSERT_FALSE(poller.remove(p.server.get()));
  n = poller.poll(ev, 0ms);
  ASSERT_TRUE(n);
  EXPECT_EQ(n.value(), 0u);
  // The socket is still open here, so the error is about the missing registration and not about a
  // bad descriptor.
  EXPECT_EQ(poller.remove(p.server.get()), std::errc::no_such_file_or_directory);
}

TEST(Poller, UdpSocketReadable) {
  Poller poller = make_poller();
  const auto lo = pf::SocketAddr::parse("127.0.0.1").value();
  auto rx = pf::udp_bind(lo);
  ASSERT_TRUE(rx) << rx.error().message();
  auto to = pf::local_addr(rx.value().get());
  ASSERT_TRUE(to);
  // The address named no port, so a nonzero one shows that binding picked it.
  EXPECT_NE(to.value().port(), 0);
  ASSERT_FALSE(poller.add(rx.value().get(), 3, Interest::Readable));

  auto tx = pf::udp_bind(lo);
  ASSERT_TRUE(tx);
  const std::byte hi[] = {std::byte{'h'}, std::byte{'i'}};
  auto sent = pf::send_to(tx.value().get(), hi, to.value());
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent.value(), 2u);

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
  // With room for 8 items and 20000 to send, the bounded case pushes the producers into the Full
  // retry loop.
  for (const Case& c : {Case{"unbounded", 0}, Case{"bounded", 8}}) {
    auto ch = c.capacity == 0 ? std::make_shared<Channel<int>>()
                              : std::make_shared<Channel<int>>(c.capacity);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([ch, p] {
        for (int k = 0; k < kPerProducer; ++k) {
          // The value carries both producer and position: p = 2 and k = 7 give 10007, and the
          // receiver gets back 10007 / 5000 = 2 and 10007 % 5000 = 7.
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
      // The deadline turns a lost item into a failed check instead of a test that hangs.
      const RecvStatus s = ch->recv_until(v, tu::deadline_after(10s));
      ASSERT_EQ(s, RecvStatus::Ok) << c.name << " after " << received;
      ++count[static_cast<std::size_t>(v)];
      const int p = v / kPerProducer;
      // Order is promised per producer only; items of different producers may interleave freely.
      // Starting last at -1 lets position 0 pass.
      if (v % kPerProducer <= last[p]) ordered = false;
      last[p] = v % kPerProducer;
      ++received;
    }
    for (auto& t : producers) t.join();
    int v;
    // The loop stops at the expected total, so an item delivered twice would leave another one
    // behind here. Empty, not Closed, because the channel is still open.
    EXPECT_EQ(ch->try_recv(v), RecvStatus::Empty) << c.name;
    EXPECT_TRUE(ordered) << c.name << ": one producer's items came out of order";
    for (std::size_t i = 0; i < count.size(); ++i) ASSERT_EQ(count[i], 1) << c.name << " item " << i;
  }
}

TEST(Channel, BoundedTrySendFailsWhenFullAndKeepsTheItem) {
  // A move-only item makes it visible who holds it: the pointer would be null had the failed send
  // taken it.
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
  // The receive freed one slot, so the pointer refused before now goes in and the size is back at
  // 2.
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
  // A deadline already past must give Timeout at once, not a wait.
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
  // Items queued before the close still come out through both receive calls. Closed is reported
  // only once the queue is empty.
  ASSERT_EQ(ch.recv_until(out, tu::deadline_after(1s)), RecvStatus::Ok);
  EXPECT_EQ(out, "b");
  EXPECT_EQ(ch.try_recv(out), RecvStatus::Closed);
  const auto t0 = Clock::now();
  EXPECT_EQ(ch.recv_until(out, tu::deadline_after(10s)), RecvStatus::Closed);
  // Closed has to come back immediately, without waiting for the 10s deadline.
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
  // recv() has no deadline, so only the close can end it. Should the close come first, the answer
  // is the same.
  EXPECT_EQ(ch.recv(v), RecvStatus::Closed);
  EXPECT_LT(Clock::now() - t0, 5s);
  closer.join();
}

TEST(Fd, ClosesOnDestructionAndReset) {
  int raw[2];
  ASSERT_EQ(::pipe2(raw, O_CLOEXEC), 0);
  {
    Fd a(raw[0]);
    Fd b(raw[1]);
    // After the move only one object owns raw[0], so it is closed once, when moved leaves the
    // scope.
    Fd moved(std::move(a));
    EXPECT_FALSE(a.valid());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.get(), raw[0]);
    b.reset();
    EXPECT_FALSE(b);
    // F_GETFD on a closed number fails with -1, which shows that reset() really closed it.
    EXPECT_EQ(::fcntl(raw[1], F_GETFD), -1);
  }
  EXPECT_EQ(::fcntl(raw[0], F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
