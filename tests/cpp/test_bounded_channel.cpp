/*
 * Exercises the bounded channel through its two ends: order and capacity, growth on demand, batch
 * receive, receiver counting, closing, blocking waits, the zero-capacity hand-over and contention.
 * Single-threaded cases send and receive in turn and check the statuses. Threaded cases clone an
 * end into each thread and join before reading the final results, and their blocking waits carry a
 * deadline. An end is dropped at a chosen moment by assigning a default-constructed one over it.
 */
#include "sync/bounded_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using kestrune::sync::bounded;
using kestrune::sync::BoundedReceiver;
using kestrune::sync::BoundedSender;
using kestrune::sync::ReceiverRole;
using kestrune::sync::RecvStatus;
using kestrune::sync::SendStatus;
namespace time_util = kestrune::time_util;

namespace {

time_util::Deadline in(std::chrono::nanoseconds d) { return time_util::deadline_after(d); }

// Waits until `cond` holds (or fails the test after a few seconds).
template <class F>
void eventually(F cond) {
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (!cond()) {
    // A fatal assertion returns only from this function: after a timeout the test is marked failed
    // but the caller carries on, so a thread it joins next must end by its own deadline.
    ASSERT_LT(std::chrono::steady_clock::now(), end);
    std::this_thread::sleep_for(1ms);
  }
}

}  // namespace

TEST(BoundedChannel, FifoUpToCapacity) {
  auto tx_rx = bounded<int>(3);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(tx.try_send(i), SendStatus::Ok);
  int refused = 4;
  EXPECT_EQ(tx.try_send(refused), SendStatus::Full);
  EXPECT_EQ(refused, 4);  // a refused item stays with the caller
  int v = 0;
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(rx.try_recv(v), RecvStatus::Ok);
    EXPECT_EQ(v, i);
  }
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Empty);
}

TEST(BoundedChannel, RingWrapsAndGrowsInOrder) {
  auto tx_rx = bounded<int>(1000);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  int next_in = 0, next_out = 0, v = 0;
  // Interleaved, so the ring has wrapped when it grows.
  for (int round = 0; round < 50; ++round) {
    // Each round adds 13 items and takes 7, so the backlog grows by 6 and ends at 300 (650 sent,
    // 350 taken). The capacity of 1000 is never reached and Full cannot occur.
    for (int k = 0; k < 13; ++k) ASSERT_EQ(tx.try_send(next_in++), SendStatus::Ok);
    for (int k = 0; k < 7; ++k) {
      ASSERT_EQ(rx.try_recv(v), RecvStatus::Ok);
      ASSERT_EQ(v, next_out++);
    }
  }
  while (rx.try_recv(v) == RecvStatus::Ok) ASSERT_EQ(v, next_out++);
  // The drain stops at the first status other than Ok; equal counters show that it stopped with
  // all 650 items delivered.
  EXPECT_EQ(next_out, next_in);
}

TEST(BoundedChannel, HugeCapacityAllocatesOnDemand) {
  // 2^62 items of 8 bytes would need 2^65 bytes, so a channel that reserved its capacity up front
  // could not be built at all.
  auto tx_rx = bounded<std::uint64_t>(std::size_t{1} << 62);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  EXPECT_EQ(tx.allocated(), 0u);
  for (std::uint64_t i = 0; i < 100; ++i) ASSERT_EQ(tx.try_send(i), SendStatus::Ok);
  EXPECT_GE(tx.allocated(), 100u);
  // The bound accepts spare room without fixing a growth rule: doubling up to 128 slots for 100
  // items passes, for instance.
  EXPECT_LE(tx.allocated(), 256u);
  EXPECT_EQ(rx.size(), 100u);
  // Never more than the capacity.
  auto small = bounded<int>(20);
  auto& small_tx = small.first;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(small_tx.try_send(i), SendStatus::Ok);
  EXPECT_EQ(small_tx.try_send(99), SendStatus::Full);
  // Growth by powers of two would go from 16 to 32; the allocation has to be cut to the capacity
  // of 20.
  EXPECT_EQ(small_tx.allocated(), 20u);
  EXPECT_EQ(small.second.size(), 20u);
}

TEST(BoundedChannel, TryRecvManyTakesAChunkInOrder) {
  auto tx_rx = bounded<int>(10);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  for (int i = 0; i < 10; ++i) ASSERT_EQ(tx.try_send(i), SendStatus::Ok);
  std::vector<int> out;
  out.reserve(4);
  ASSERT_EQ(rx.try_recv_many(out, 100), RecvStatus::Ok);  // bounded by the room in `out`
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3}));
  // clear() keeps the vector's storage, so the next call again has room for 4 and its own limit of
  // 2 decides.
  out.clear();
  ASSERT_EQ(rx.try_recv_many(out, 2), RecvStatus::Ok);
  EXPECT_EQ(out, (std::vector<int>{4, 5}));
  EXPECT_EQ(rx.size(), 4u);
}

TEST(BoundedChannel, DropOldestThroughAnUncountedReceiver) {
  auto tx_rx = bounded<int>(2);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  BoundedReceiver<int> own = rx.clone(ReceiverRole::Uncounted);
  // On Full, takes the oldest item through the producer's own receiver and sends again. With a
  // single thread nobody can fill the freed slot before the retry.
  const auto deliver = [&](int v) {
    if (tx.try_send(v) != SendStatus::Full) return;
    int oldest;
    (void)own.try_recv(oldest);
    (void)tx.try_send(v);
  };
  // With two slots, 1 and 2 go straight in; then 3, 4 and 5 push out 1, 2 and 3 in turn, which
  // leaves 4 and 5.
  for (int i = 1; i <= 5; ++i) deliver(i);
  int v = 0;
  ASSERT_EQ(rx.try_recv(v), RecvStatus::Ok);
  EXPECT_EQ(v, 4);
  ASSERT_EQ(rx.try_recv(v), RecvStatus::Ok);
  EXPECT_EQ(v, 5);
}

TEST(BoundedChannel, CountsOnlyCountedReceivers) {
  auto tx_rx = bounded<int>(4);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  BoundedReceiver<int> own = rx.clone(ReceiverRole::Uncounted);
  EXPECT_EQ(tx.counted_receivers(), 1u);
  {
    BoundedReceiver<int> more = rx.clone(ReceiverRole::Counted);
    // A move has to hand the count over instead of adding to it: rx and moved make 2, and the
    // emptied `more` counts for nothing.
    BoundedReceiver<int> moved = std::move(more);
    EXPECT_EQ(tx.counted_receivers(), 2u);
  }
  EXPECT_EQ(tx.counted_receivers(), 1u);
  rx = BoundedReceiver<int>();
  EXPECT_EQ(tx.counted_receivers(), 0u);
  // The uncounted end still keeps the channel open for the producer.
  EXPECT_EQ(tx.try_send(1), SendStatus::Ok);
  own = BoundedReceiver<int>();
  // Only one of the four slots is taken, so the refusal comes from the last receiver of either
  // kind being gone, not from a lack of room.
  EXPECT_EQ(tx.try_send(2), SendStatus::Closed);
}

TEST(BoundedChannel, ReceiversShareOneQueue) {
  auto tx_a = bounded<int>(8);
  auto& tx = tx_a.first;
  auto& a = tx_a.second;
  BoundedReceiver<int> b = a.clone(ReceiverRole::Counted);
  ASSERT_EQ(tx.try_send(1), SendStatus::Ok);
  ASSERT_EQ(tx.try_send(2), SendStatus::Ok);
  int x = 0, y = 0;
  // The clone receives first and gets 1, the original then gets 2: each item goes to one receiver
  // and is not broadcast to both.
  ASSERT_EQ(b.try_recv(x), RecvStatus::Ok);
  ASSERT_EQ(a.try_recv(y), RecvStatus::Ok);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(a.try_recv(x), RecvStatus::Empty);
  EXPECT_EQ(b.try_recv(x), RecvStatus::Empty);
}

TEST(BoundedChannel, ClosesWhenTheLastSenderGoes) {
  auto tx_rx = bounded<int>(4);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  BoundedSender<int> second = tx.clone();
  ASSERT_EQ(tx.try_send(7), SendStatus::Ok);
  tx = BoundedSender<int>();
  // The clone still counts as a sender, so the channel closes only with the second assignment.
  EXPECT_FALSE(rx.is_closed());
  second = BoundedSender<int>();
  EXPECT_TRUE(rx.is_closed());
  int v = 0;
  ASSERT_EQ(rx.try_recv(v), RecvStatus::Ok);  // buffered items are still taken
  EXPECT_EQ(v, 7);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Closed);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_until(v, in(5s)), RecvStatus::Closed);
  // A closed and drained channel has to answer at once; sitting out the 5 s deadline would break
  // this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST(BoundedChannel, CloseWakesBlockedReceivers) {
  auto tx_rx = bounded<int>(4);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  std::vector<std::thread> waiters;
  std::atomic<int> closed{0};
  for (int i = 0; i < 4; ++i) {
    // The lambda is not mutable, so its captured receiver is const and recv_until must be callable
    // on a const receiver.
    waiters.emplace_back([&, r = rx.clone(ReceiverRole::Counted)] {
      int v;
      if (r.recv_until(v, in(10s)) == RecvStatus::Closed) closed.fetch_add(1);
    });
  }
  // Gives the threads time to block. One that starts late still finds the channel closed, so a
  // slow machine weakens the test but does not fail it.
  std::this_thread::sleep_for(20ms);
  tx = BoundedSender<int>();
  for (auto& t : waiters) t.join();
  // Waking a single waiter is not enough: the others would run into their 10 s deadline, get
  // Timeout and leave the count short.
  EXPECT_EQ(closed.load(), 4);
}

TEST(BoundedChannel, RecvUntilTimesOut) {
  auto tx_rx = bounded<int>(4);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  int v = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(rx.recv_until(v, in(30ms)), RecvStatus::Timeout);
  // t0 is read before the deadline is computed, so even a return exactly on time is at least 30 ms
  // later.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 30ms);
  EXPECT_EQ(rx.recv_until(v, in(0ms)), RecvStatus::Timeout);
  ASSERT_EQ(tx.try_send(3), SendStatus::Ok);
  EXPECT_EQ(rx.recv_until(v, in(0ms)), RecvStatus::Ok);  // an item present is taken even at the deadline
}

TEST(BoundedChannel, BlockedReceiverGetsTheNextItem) {
  auto tx_rx = bounded<int>(4);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  // -1 stays in place if the receive ends in anything but Ok.
  std::atomic<int> got{-1};
  std::thread t([&, r = rx.clone(ReceiverRole::Counted)] {
    int v;
    if (r.recv_until(v, in(10s)) == RecvStatus::Ok) got = v;
  });
  std::this_thread::sleep_for(20ms);
  ASSERT_EQ(tx.try_send(42), SendStatus::Ok);
  t.join();
  EXPECT_EQ(got.load(), 42);
  EXPECT_EQ(rx.size(), 0u);
}

TEST(BoundedChannel, ZeroCapacityIsARendezvous) {
  auto tx_rx = bounded<int>(0);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  int v = 1;
  EXPECT_EQ(tx.try_send(v), SendStatus::Full);  // nobody waiting
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Empty);
  std::atomic<int> got{-1};
  std::atomic<bool> waiting{false};
  std::thread t([&, r = rx.clone(ReceiverRole::Counted)] {
    int x;
    // Set before the call that blocks, so true means only that the receiver is about to wait. The
    // retry loop below covers the gap, since try_send reports Full until somebody is waiting.
    waiting = true;
    if (r.recv_until(x, in(10s)) == RecvStatus::Ok) got = x;
  });
  // Keep offering until the receiver is blocked and takes it.
  eventually([&] { return waiting.load() && tx.try_send(5) == SendStatus::Ok; });
  t.join();
  EXPECT_EQ(got.load(), 5);
  // The receiver has left, so there is neither a waiter to take 6 nor a slot to keep it.
  EXPECT_EQ(tx.try_send(6), SendStatus::Full);
  EXPECT_EQ(rx.try_recv(v), RecvStatus::Empty);
}

TEST(BoundedChannel, EveryItemTakenExactlyOnceUnderContention) {
  constexpr int kProducers = 3;
  constexpr int kPerProducer = 20000;
  constexpr int kConsumers = 4;
  auto tx_rx = bounded<int>(64);
  auto& tx = tx_rx.first;
  auto& rx = tx_rx.second;
  // One counter per item. Item p * 20000 + i is unique among the producers: producer 2 sends its
  // item 5 as 40005, within the 60000 counters.
  std::vector<std::atomic<int>> seen(kProducers * kPerProducer);
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&, r = rx.clone(ReceiverRole::Counted), c] {
      int v;
      std::vector<int> batch;
      batch.reserve(16);
      for (;;) {
        RecvStatus s;
        // Consumers 0 and 2 block for single items while 1 and 3 poll for batches, so both receive
        // paths compete for one queue.
        if (c % 2 == 0) {
          s = r.recv_until(v, in(10s));
          if (s == RecvStatus::Ok) {
            seen[static_cast<std::size_t>(v)].fetch_add(1);
            taken.fetch_add(1);
          }
        } else {
          // Restores the full room of 16 and keeps the previous batch from being counted again
          // when nothing new arrives.
          batch.clear();
          s = r.try_recv_many(batch, 16);
          for (int x : batch) {
            seen[static_cast<std::size_t>(x)].fetch_add(1);
            taken.fetch_add(1);
          }
          if (s == RecvStatus::Empty) std::this_thread::yield();
        }
        // Ok and Empty go round again. Closed arrives once every sender is gone and the buffer is
        // drained; Timeout can end only the blocking consumers.
        if (s == RecvStatus::Closed || s == RecvStatus::Timeout) return;
      }
    });
  }
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, s = tx.clone(), p]() mutable {
      for (int i = 0; i < kPerProducer; ++i) {
        int item = p * kPerProducer + i;
        while (s.try_send(item) == SendStatus::Full) std::this_thread::yield();
      }
    });
  }
  for (auto& t : producers) t.join();
  // The original sender goes after the producers have finished. While it lives the channel stays
  // open, and the polling consumers would spin on Empty and never be joined.
  tx = BoundedSender<int>();
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), kProducers * kPerProducer);
  // The total alone would hide one item lost and another taken twice; the counter of each item
  // shows both.
  for (auto& s : seen) ASSERT_EQ(s.load(), 1);
}
