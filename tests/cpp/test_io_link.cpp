// The shared I/O-thread skeleton and the seconds-to-duration rules.
#include "runtime/io_link.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/duration.hpp"

namespace {

using namespace std::chrono_literals;
using kestrune::CompletionCell;
using kestrune::RunnerThread;
namespace platform = kestrune::platform;
namespace runtime = kestrune::runtime;

// A value of zero or more is answered with value + 1, and a negative one is held back until the
// thread ends. The cell is shared because the sender waits on it while the request itself moves to
// the thread.
struct Req {
  int value = 0;
  std::shared_ptr<CompletionCell<int>> done;
};

// Start of the waker's registration: the pollers here have no other event source, so this token
// need not be distinguished from others.
constexpr std::uint64_t kWakerToken = 7;

// A thread that answers every request with value + 1 until stopped, then
// fails what is left with -1; it blocks in its poller without a time-out, so
// only the park/wake protocol can get requests to it.
struct Echo {
  // Not owned: the counter has to outlive the thread. The tests declare it before the link, so it
  // is destroyed after it.
  std::atomic<int>* polls;
  void operator()(runtime::IoPort<Req>& port, platform::Poller& poller, RunnerThread& view) {
    platform::Event ev[8];
    std::vector<Req> held;
    while (!view.stop_requested()) {
      auto n = port.poll(poller, ev, std::nullopt);
      polls->fetch_add(1);
      // A failed poll leaves the loop but still passes through finish below, so waiting senders
      // get their -1 instead of hanging.
      if (!n) break;
      for (std::size_t i = 0; i < n.value(); ++i) (void)port.is_wake(ev[i]);
      // Draining follows each successful poll, whatever is_wake answered, so a request is not left
      // queued because of how its event was classified.
      port.drain([&](Req&& r) {
        if (r.value < 0) {
          held.push_back(std::move(r));  // left for the end
        } else {
          r.done->complete(r.value + 1);
        }
      });
    }
    // Requests still queued are collected next to the ones held earlier, and they are completed
    // after finish has returned. Dropping either group would leave a sender waiting on a cell that
    // is never set.
    port.finish(view, true, [&](Req&& r) { held.push_back(std::move(r)); });
    for (Req& r : held) r.done->complete(-1);
  }
};

// An Echo thread on a poller and waker made here.
platform::Result<runtime::IoLink<Req>> start_echo(std::atomic<int>& polls) {
  // The poller comes first because the waker is registered with it. It then moves into the
  // thread's callable, which is mutable because polling needs a non-const poller.
  auto poller = platform::Poller::create();
  if (!poller) return poller.error();
  auto waker = platform::Waker::create(poller.value(), kWakerToken);
  if (!waker) return waker.error();
  return runtime::start_io_thread<Req>(
      "io-link-test", std::nullopt, waker.value(),
      [p = std::move(poller).value(), &polls](runtime::IoPort<Req>& port, RunnerThread& view) mutable {
        Echo{&polls}(port, p, view);
      });
}

TEST(IoLink, PostedRequestsReachAThreadParkedWithoutTimeout) {
  std::atomic<int> polls{0};
  auto link = start_echo(polls);
  ASSERT_TRUE(link);
  // Many posts from several threads: none may be lost to a race between the
  // thread parking and a sender skipping the waker.
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> senders;
  std::atomic<int> answered{0};
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto cell = std::make_shared<CompletionCell<int>>();
        std::error_code wake;
        ASSERT_EQ(link.value().post(Req{t * kEach + i, cell}, wake), runtime::PostStatus::Ok);
        // Waiting for the answer before the next post lets the thread run out of work and park
        // again and again, which is where a wake-up could be lost. A lost one shows as a time-out
        // here, since the poller has none of its own.
        ASSERT_TRUE(cell->wait_for(5s));
        EXPECT_EQ(*cell->get(), t * kEach + i + 1);
        answered.fetch_add(1);
      }
    });
  }
  for (auto& s : senders) s.join();
  // A failed ASSERT inside a sender only returns from that lambda, so the total of 4 * 500 = 2000
  // also catches a sender that gave up early.
  EXPECT_EQ(answered.load(), kThreads * kEach);
  EXPECT_TRUE(link.value().alive());
  EXPECT_FALSE(link.value().errored());
}

TEST(IoLink, FinishFailsWhatIsLeftAndLaterPostsAreRefused) {
  std::atomic<int> polls{0};
  auto started = start_echo(polls);
  ASSERT_TRUE(started);
  runtime::IoLink<Req> link = std::move(started).value();
  auto held = std::make_shared<CompletionCell<int>>();
  std::error_code wake;
  ASSERT_EQ(link.post(Req{-5, held}, wake), runtime::PostStatus::Ok);
  // The held request is only answered by the end of the thread.
  EXPECT_FALSE(held->wait_for(50ms));
  link.stop();
  // There is no wait between stop and this check, so stop has to return after the thread has
  // completed its held requests.
  ASSERT_TRUE(held->is_set());
  EXPECT_EQ(*held->get(), -1);
  EXPECT_FALSE(link.alive());
  // errored() is true even after a requested stop, so on its own it does not tell a failure from
  // an orderly end.
  EXPECT_TRUE(link.errored());
  Req late{1, std::make_shared<CompletionCell<int>>()};
  EXPECT_EQ(link.post(std::move(late), wake), runtime::PostStatus::Closed);
}

TEST(IoLink, ThreadMadeWakerIsHandedBack) {
  std::atomic<int> polls{0};
  // The set-up creates the poller and the body uses it, so both callables share this slot. It is
  // empty until the set-up succeeds.
  auto state = std::make_shared<std::optional<platform::Poller>>();
  auto link = runtime::start_io_thread_with_setup<Req>(
      "io-link-test", std::nullopt,
      [state](runtime::IoShared<Req>& shared) -> std::error_code {
        auto p = platform::Poller::create();
        if (!p) return p.error();
        auto w = platform::Waker::create(p.value(), kWakerToken);
        if (!w) return w.error();
        // The waker is made against the poller before that poller moves into the shared slot, so
        // the registration has to survive the move.
        shared.waker = std::move(w).value();
        state->emplace(std::move(p).value());
        return {};
      },
      [state, &polls](runtime::IoPort<Req>& port, RunnerThread& view) { Echo{&polls}(port, **state, view); });
  ASSERT_TRUE(link);
  auto cell = std::make_shared<CompletionCell<int>>();
  std::error_code wake;
  ASSERT_EQ(link.value().post(Req{41, cell}, wake), runtime::PostStatus::Ok);
  ASSERT_TRUE(cell->wait_for(5s));
  EXPECT_EQ(*cell->get(), 42);
  // The owner's stop reaches the thread through the handed-back waker.
  link.value().stop();
  EXPECT_FALSE(link.value().alive());
}

TEST(IoLink, ThreadSetupFailureIsReturnedAndTheThreadJoined) {
  bool body_ran = false;
  auto link = runtime::start_io_thread_with_setup<Req>(
      "io-link-test", std::nullopt,
      [](runtime::IoShared<Req>&) -> std::error_code { return std::make_error_code(std::errc::too_many_files_open); },
      [&body_ran](runtime::IoPort<Req>&, RunnerThread&) { body_ran = true; });
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error(), std::make_error_code(std::errc::too_many_files_open));
  // A plain bool is enough because the thread has been joined by the time the start function
  // returns its error.
  EXPECT_FALSE(body_ran);
  // A set-up that "succeeds" without handing a waker back cannot be woken: refused too.
  auto no_waker = runtime::start_io_thread_with_setup<Req>(
      "io-link-test", std::nullopt, [](runtime::IoShared<Req>&) -> std::error_code { return {}; },
      [](runtime::IoPort<Req>&, RunnerThread&) {});
  EXPECT_FALSE(no_waker);
}

TEST(Duration, FromSeconds) {
  struct Case {
    double secs;
    bool ok;
    std::uint64_t s;
    std::uint32_t ns;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // For 0.9999999999 the nanoseconds round to 1,000,000,000, which must become one second and zero
  // nanoseconds. The last entry is 2^64, the first whole number of seconds that no longer fits the
  // 64-bit field.
  const Case cases[] = {
      {2.0, true, 2, 0},
      {0.0, true, 0, 0},
      {1e-10, true, 0, 0},             // rounds to the nearest nanosecond
      {1.5e-9, true, 0, 2},
      {0.9999999999, true, 1, 0},      // the rounding carries into the seconds
      {1.25, true, 1, 250'000'000},
      {-0.5, false, 0, 0},
      {std::nan(""), false, 0, 0},
      {inf, false, 0, 0},
      {18446744073709551616.0, false, 0, 0},
  };
  for (const Case& c : cases) {
    auto d = runtime::duration_from_secs(c.secs);
    ASSERT_EQ(d.has_value(), c.ok) << c.secs;
    if (!d) continue;
    EXPECT_EQ(d->secs, c.s) << c.secs;
    EXPECT_EQ(d->nanos, c.ns) << c.secs;
  }
}

TEST(Duration, MillisRoundUpAndSaturate) {
  EXPECT_EQ((runtime::Duration{0, 1}.millis_ceil()), 1u);
  EXPECT_EQ((runtime::Duration{0, 0}.millis_ceil()), 0u);
  EXPECT_EQ((runtime::Duration{2, 1'000'000}.millis_ceil()), 2001u);
  // 5,000,000,000 s is 5 * 10^12 ms, far above 2^32 - 1, so the result stops at that maximum
  // instead of wrapping to a short wait.
  EXPECT_EQ((runtime::Duration{5'000'000'000ull, 0}.millis_ceil()), 4294967295u);
  // The cap is 3,153,600,000 s, which still fits a signed 64-bit count of nanoseconds.
  EXPECT_EQ((runtime::Duration{~0ull, 0}.saturated()), std::chrono::seconds(100ull * 365 * 24 * 3600));
  EXPECT_EQ((runtime::Duration{3, 5}.saturated()), 3s + 5ns);
}

TEST(Duration, WaitDeadlines) {
  const auto before = kestrune::time_util::MonoClock::now();
  // No deadline means waiting without limit. 3.1e9 s is below the cap of saturated(), so
  // wait_deadline applies a lower bound of its own.
  for (double unbounded : {std::nan(""), -1.0, 3.1e9, std::numeric_limits<double>::infinity()})
    EXPECT_FALSE(runtime::wait_deadline(unbounded).has_value()) << unbounded;
  auto d = runtime::wait_deadline(0.25);
  ASSERT_TRUE(d);
  // The start time was read before the call, so the difference can't be under 250 ms. The upper
  // bound is loose to allow for a slow machine.
  EXPECT_GE(*d - before, 250ms);
  EXPECT_LT(*d - before, 10s);
  auto zero = runtime::wait_deadline(0.0);
  ASSERT_TRUE(zero);
  EXPECT_TRUE(kestrune::time_util::expired(*zero));
}

}  // namespace
