/*
 * Checks the one-shot cells: the first completion fixes the value and its stamp, and later ones
 * return false and change neither. Threads block in wait or wait_for and then read through get,
 * while asynchronous users register a waker, a function pointer paired with a context pointer,
 * which a completion calls once and drops. StampCell is held to the same stamp rules without a
 * value, and AtomicWaker is tested alone as the slot that keeps one registration. The racing tests
 * join their threads before reading the shared results.
 */
#include "sync/completion.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kestrune::CompletionCell;
using kestrune::StampCell;
using kestrune::WakerFn;
using kestrune::time_util::SystemTime;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The cast back is unchecked, so the context must point to a std::atomic<int>. The counter is
// atomic because the completing thread runs this while the test thread owns it.
void bump(void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); }
// The waker holds the address of n, so n must outlive any completion that can still call it.
WakerFn counting_waker(std::atomic<int>& n) { return WakerFn{&bump, &n}; }

TEST(CompletionCell, FirstValueWinsAndKeepsItsStamp) {
  CompletionCell<std::string> cell;
  EXPECT_FALSE(cell.is_set());
  EXPECT_EQ(cell.get(), nullptr);
  EXPECT_EQ(cell.timestamp().ticks, 0u);

  EXPECT_TRUE(cell.complete("first"));
  const SystemTime stamp = cell.timestamp();
  EXPECT_GT(stamp.ticks, kestrune::time_util::kUnixEpochTicks);

  // The pause lets the clock move on, so a losing completion that wrote a new stamp would show up
  // as a difference.
  std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(cell.complete("second"));
  ASSERT_NE(cell.get(), nullptr);
  EXPECT_EQ(*cell.get(), "first");
  EXPECT_EQ(cell.timestamp(), stamp);
}

TEST(CompletionCell, LosingValueIsReleased) {
  auto winner = std::make_shared<int>(1);
  auto loser = std::make_shared<int>(2);
  {
    CompletionCell<std::shared_ptr<int>> cell;
    EXPECT_TRUE(cell.complete(winner));
    EXPECT_FALSE(cell.complete(loser));
    // The count is back to 1 as soon as the call returns, so the rejected value is not parked in
    // the cell until destruction. The winner counts 2: the local pointer and the cell's.
    EXPECT_EQ(loser.use_count(), 1);
    EXPECT_EQ(winner.use_count(), 2);
  }
  EXPECT_EQ(winner.use_count(), 1);  // the cell destroyed its value
}

TEST(CompletionCell, SecondCompletionStillWakes) {
  CompletionCell<int> cell;
  std::atomic<int> woken{0};
  std::atomic<int> seen{-1};
  std::thread waiter([&] {
    cell.wait();
    seen = *cell.get();
  });
  EXPECT_TRUE(cell.complete(7));
  waiter.join();
  EXPECT_EQ(seen.load(), 7);

  // A waker registered after the value arrived is still called by a later,
  // losing completion.
  cell.register_waker(counting_waker(woken));
  EXPECT_FALSE(cell.complete(8));
  EXPECT_EQ(woken.load(), 1);
  EXPECT_EQ(*cell.get(), 7);
}

TEST(CompletionCell, WaitAfterCompletionReturnsAtOnce) {
  CompletionCell<int> cell;
  cell.complete(3);
  const auto t0 = Clock::now();
  EXPECT_TRUE(cell.wait_for(10s));
  cell.wait();
  EXPECT_LT(Clock::now() - t0, 1s);
}

TEST(CompletionCell, WaitForTimesOutOnUnsetCell) {
  CompletionCell<int> cell;
  const auto t0 = Clock::now();
  EXPECT_FALSE(cell.wait_for(50ms));
  const auto took = Clock::now() - t0;
  EXPECT_GE(took, 50ms);
  EXPECT_LT(took, 2s);

  // Zero and negative limits must report a timeout promptly, not turn into a very long wait.
  for (auto d : {std::chrono::nanoseconds::zero(), std::chrono::nanoseconds(-5)}) {
    const auto t1 = Clock::now();
    EXPECT_FALSE(cell.wait_for(d));
    EXPECT_LT(Clock::now() - t1, 100ms);
  }
}

TEST(CompletionCell, WaitForReturnsWhenCompletedMeanwhile) {
  CompletionCell<int> cell;
  std::thread completer([&] {
    std::this_thread::sleep_for(20ms);
    cell.complete(5);
  });
  const auto t0 = Clock::now();
  EXPECT_TRUE(cell.wait_for(10s));
  // Completion comes after about 20 ms and the limit is 10 s, so the 5 s bound tells a real wake
  // from a wait that ran out.
  EXPECT_LT(Clock::now() - t0, 5s);
  EXPECT_EQ(*cell.get(), 5);
  completer.join();
}

TEST(CompletionCell, StampsAreMonotoneAcrossCells) {
  CompletionCell<int> a;
  StampCell b;
  CompletionCell<int> c;
  a.complete(1);
  b.complete();
  c.complete(2);
  // Completions in the same tick may share a stamp; order must not invert.
  EXPECT_LE(a.timestamp(), b.timestamp());
  EXPECT_LE(b.timestamp(), c.timestamp());
}

TEST(CompletionCell, RacingCompletersAndWaitersAgree) {
  constexpr int kCompleters = 16;
  constexpr int kWaiters = 16;
  for (int round = 0; round < 20; ++round) {
    auto cell = std::make_shared<CompletionCell<int>>();
    // The latch counts all 32 threads, so no one completes or waits until everyone has started.
    std::latch start(kCompleters + kWaiters);
    std::atomic<int> stored{0};
    std::atomic<int> winner{-1};
    // Each waiter writes its own element, so no lock is needed. The start value -2 differs from
    // winner's -1 and from the values 0 to 15.
    std::vector<int> seen(kWaiters, -2);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        cell->wait();
        seen[i] = *cell->get();
      });
    }
    for (int i = 0; i < kCompleters; ++i) {
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        if (cell->complete(i)) {
          stored.fetch_add(1);
          // A waiter can read the value before this store runs, so winner is compared only after
          // the joins.
          winner = i;
        }
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(stored.load(), 1);
    EXPECT_EQ(*cell->get(), winner.load());
    for (int v : seen) EXPECT_EQ(v, winner.load());
  }
}

TEST(CompletionCell, AsyncWakerCalledExactlyOnce) {
  CompletionCell<int> cell;
  std::atomic<int> woken{0};
  cell.register_waker(counting_waker(woken));
  EXPECT_FALSE(cell.is_set());
  std::thread completer([&] { cell.complete(1); });
  completer.join();
  EXPECT_EQ(woken.load(), 1);
  cell.complete(2);  // the waker was consumed by the first wake
  EXPECT_EQ(woken.load(), 1);
}

TEST(CompletionCell, AsyncWakerRacingCompletionIsNeverLost) {
  for (int i = 0; i < 2000; ++i) {
    StampCell cell;
    std::atomic<int> woken{0};
    std::thread completer([&] { cell.complete(); });
    cell.register_waker(counting_waker(woken));
    // The contract: register, then check; an unset cell guarantees a call.
    const bool set_after_register = cell.is_set();
    completer.join();
    // Zero calls are fine when the completion ran before the registration; two never are.
    ASSERT_LE(woken.load(), 1);
    if (!set_after_register) {
      ASSERT_EQ(woken.load(), 1) << "iteration " << i;
    }
  }
}

TEST(AtomicWaker, LatestRegistrationIsTheOneCalled) {
  kestrune::AtomicWaker slot;
  std::atomic<int> first{0};
  std::atomic<int> second{0};
  slot.wake();  // nothing registered: no-op
  slot.register_waker(counting_waker(first));
  slot.register_waker(counting_waker(second));
  slot.wake();
  slot.wake();
  EXPECT_EQ(first.load(), 0);
  EXPECT_EQ(second.load(), 1);
}

TEST(StampCell, RecordsOnlyTheFirstStamp) {
  auto cell = std::make_shared<StampCell>();
  // Capturing the shared_ptr by value keeps the cell alive for as long as the waiter uses it.
  std::thread waiter([cell] { EXPECT_TRUE(cell->wait_for(10s)); });
  EXPECT_TRUE(cell->complete());
  const SystemTime stamp = cell->timestamp();
  std::this_thread::sleep_for(2ms);
  EXPECT_FALSE(cell->complete());
  EXPECT_EQ(cell->timestamp(), stamp);
  waiter.join();
}

}  // namespace
