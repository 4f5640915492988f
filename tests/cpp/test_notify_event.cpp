// The lock-free event an I/O thread signals and waiting threads listen to.
#include "sync/notify_event.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace sync = kestrune::sync;
using Clock = std::chrono::steady_clock;

TEST(NotifyEvent, ReachesListenersRegisteredBeforeTheSignalOnly) {
  sync::NotifyEvent e;
  e.notify_one();  // nobody listens: no trace left
  auto before = e.listen();
  EXPECT_FALSE(before.notified());
  e.notify_one();
  EXPECT_TRUE(before.notified());
  // The deadline is already due, yet the wait succeeds because the signal came first.
  EXPECT_TRUE(before.wait_until(kestrune::time_util::deadline_after(0ms)));
  auto after = e.listen();
  EXPECT_FALSE(after.notified());
  // Taken before the deadline is computed; taken later, a correct wait could measure under 40ms.
  const auto t0 = Clock::now();
  EXPECT_FALSE(after.wait_until(kestrune::time_util::deadline_after(40ms)));
  EXPECT_GE(Clock::now() - t0, 40ms);
}

TEST(NotifyEvent, OneSignalWakesOneSleeper) {
  sync::NotifyEvent e;
  std::atomic<int> woken{0}, timed_out{0};
  std::atomic<int> listening{0};
  auto sleeper = [&] {
    auto l = e.listen();
    // Counted only after listen(), so a count of 2 proves both are registered before the signal is
    // sent.
    listening.fetch_add(1);
    // 600ms has to outlast the 50ms pause below. The sleeper that gets no signal ends by timing
    // out, so both joins return.
    if (l.wait_until(kestrune::time_util::deadline_after(600ms))) {
      woken.fetch_add(1);
    } else {
      timed_out.fetch_add(1);
    }
  };
  std::thread a(sleeper), b(sleeper);
  while (listening.load() < 2) std::this_thread::yield();
  std::this_thread::sleep_for(50ms);  // both asleep in the futex
  e.notify_one();
  a.join();
  b.join();
  EXPECT_EQ(woken.load(), 1);
  EXPECT_EQ(timed_out.load(), 1);
}

}  // namespace
