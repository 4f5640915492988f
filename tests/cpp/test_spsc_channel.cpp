// The single-producer single-consumer channel the Stream Motion I/O thread
// hands its packets over on.
#include "sync/spsc_channel.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "allocation_count.hpp"

namespace {

using namespace std::chrono_literals;
namespace sync = kestrune::sync;
using kestrune::test_support::CountAllocations;
using Clock = std::chrono::steady_clock;

TEST(SpscChannel, DeliversInOrderAndReportsTheClose) {
  auto [tx, rx] = sync::make_spsc_channel<std::string>();
  std::string v;
  EXPECT_EQ(rx.try_recv(v), sync::RecvStatus::Empty);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(tx.send(std::to_string(i)));
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(rx.try_recv(v), sync::RecvStatus::Ok);
    EXPECT_EQ(v, std::to_string(i));
  }
  tx.close();
  // What was sent before the close still arrives, then Closed.
  for (int i = 50; i < 100; ++i) {
    ASSERT_EQ(rx.recv_until(v, kestrune::time_util::deadline_after(1s)), sync::RecvStatus::Ok);
    EXPECT_EQ(v, std::to_string(i));
  }
  EXPECT_EQ(rx.try_recv(v), sync::RecvStatus::Closed);
  EXPECT_EQ(rx.recv_until(v, kestrune::time_util::deadline_after(1s)), sync::RecvStatus::Closed);
}

TEST(SpscChannel, SendFailsOnceTheReceiverIsGoneAndUnreadValuesAreReleased) {
  auto tracked = std::make_shared<int>(7);
  auto [tx, rx] = sync::make_spsc_channel<std::shared_ptr<int>>();
  EXPECT_TRUE(tx.send(std::shared_ptr<int>(tracked)));
  EXPECT_TRUE(tx.send(std::shared_ptr<int>(tracked)));
  EXPECT_EQ(tracked.use_count(), 3);
  rx.close();
  EXPECT_TRUE(tx.receiver_gone());
  EXPECT_FALSE(tx.send(std::shared_ptr<int>(tracked)));
  tx.close();  // the last end: the queued values go with the channel
  EXPECT_EQ(tracked.use_count(), 1);
}

TEST(SpscChannel, BlockingReceiveWakesForAValueAndTimesOut) {
  auto channel = sync::make_spsc_channel<int>();
  auto& tx = channel.first;
  auto& rx = channel.second;
  int v = 0;
  auto t0 = Clock::now();
  EXPECT_EQ(rx.recv_until(v, kestrune::time_util::deadline_after(50ms)), sync::RecvStatus::Timeout);
  EXPECT_GE(Clock::now() - t0, 50ms);
  EXPECT_EQ(rx.recv_until(v, kestrune::time_util::deadline_after(0ms)), sync::RecvStatus::Timeout);
  std::thread producer([&tx] {
    std::this_thread::sleep_for(30ms);
    tx.send(42);
  });
  t0 = Clock::now();
  EXPECT_EQ(rx.recv_until(v, kestrune::time_util::deadline_after(5s)), sync::RecvStatus::Ok);
  EXPECT_EQ(v, 42);
  EXPECT_LT(Clock::now() - t0, 2s);
  producer.join();
}

TEST(SpscChannel, ProducerAndConsumerThreadsLoseNothing) {
  auto [tx, rx] = sync::make_spsc_channel<std::uint64_t>();
  constexpr std::uint64_t kCount = 200000;
  std::thread producer([tx = std::move(tx)]() mutable {
    for (std::uint64_t i = 0; i < kCount; ++i) {
      tx.send(std::uint64_t{i});
      if (i % 1000 == 0) std::this_thread::yield();
    }
  });
  std::uint64_t expect = 0, v = 0;
  for (;;) {
    // Alternate the blocking and the non-blocking receive.
    const auto s = expect % 2 ? rx.try_recv(v) : rx.recv_until(v, kestrune::time_util::deadline_after(5s));
    if (s == sync::RecvStatus::Empty) continue;
    if (s != sync::RecvStatus::Ok) break;
    ASSERT_EQ(v, expect);
    ++expect;
  }
  producer.join();
  EXPECT_EQ(expect, kCount);
}

TEST(SpscChannel, ProducerReusesConsumedNodes) {
  auto [tx, rx] = sync::make_spsc_channel<std::uint64_t>();
  std::uint64_t v = 0;
  for (std::uint64_t i = 0; i < 64; ++i) tx.send(std::uint64_t{i});
  while (rx.try_recv(v) == sync::RecvStatus::Ok) {
  }
  std::size_t allocations = 0;
  {
    CountAllocations counting(allocations);
    for (int round = 0; round < 10; ++round) {
      for (std::uint64_t i = 0; i < 60; ++i) tx.send(std::uint64_t{i});
      while (rx.try_recv(v) == sync::RecvStatus::Ok) {
      }
    }
  }
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
