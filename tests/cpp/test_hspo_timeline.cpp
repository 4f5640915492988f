#include "hspo/timeline.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <tuple>
#include <vector>

using namespace kestrune::hspo;
namespace time_util = kestrune::time_util;

namespace {

constexpr std::uint64_t U = 1'700'000'000'000'000ull;  // a wall clock in microseconds
constexpr std::uint64_t kTwo32 = 1ull << 32;

}  // namespace

TEST(HspoTimeline, FirstPacketStartsTheHistory) {
  Timeline t;
  EXPECT_FALSE(t.received_at_us(10, 5000));
  EXPECT_TRUE(t.record_arrival(10, 5000, U));
  EXPECT_EQ(t.history(), (std::vector<Segment>{{10, 5000, 0}}));
  EXPECT_EQ(t.received_at_us(10, 5000), U);
  // Older than the one segment: the fall-back base 0 applies.
  EXPECT_EQ(t.received_at_us(10, 4000), U - 1000);
  EXPECT_EQ(t.offset(), static_cast<std::int64_t>(U - 5000));
}

TEST(HspoTimeline, RateFromForwardSteps) {
  Timeline t;
  ASSERT_TRUE(t.record_arrival(10, 5000, U));
  EXPECT_FALSE(t.rate());
  ASSERT_TRUE(t.record_arrival(12, 5016, U + 16));
  EXPECT_EQ(t.rate(), 8u);
  // A step without index change or clock advance leaves the rate alone.
  ASSERT_TRUE(t.record_arrival(12, 5016, U + 20));
  ASSERT_TRUE(t.record_arrival(15, 5016, U + 24));
  EXPECT_EQ(t.rate(), 8u);
  // An earlier packet of the same segment maps back by the clock difference.
  EXPECT_EQ(t.received_at_us(12, 5000), U + 24 - 16);
}

TEST(HspoTimeline, BackwardsIndexIsDroppedUntilForwardAgain) {
  Timeline t;
  ASSERT_TRUE(t.record_arrival(10, 1000, U));
  EXPECT_FALSE(t.record_arrival(9, 1100, U + 100));
  EXPECT_EQ(t.strikes(), 1u);
  EXPECT_EQ(t.last()->index, 10u);  // nothing else changed
  EXPECT_TRUE(t.record_arrival(11, 1200, U + 200));
  EXPECT_EQ(t.strikes(), 0u);
}

TEST(HspoTimeline, SixteenBackwardsInARowRestart) {
  Timeline t;
  ASSERT_TRUE(t.record_arrival(1000, 50'000, U));
  ASSERT_TRUE(t.record_arrival(1001, 50'008, U + 8));
  ASSERT_TRUE(t.rate());
  // The controller restarted its numbering and its clock.
  for (std::uint32_t i = 0; i < 15; ++i) EXPECT_FALSE(t.record_arrival(i, 100 + 8 * i, U + 100 + i)) << i;
  EXPECT_EQ(t.strikes(), 15u);
  const std::uint64_t now = U + 500;
  EXPECT_TRUE(t.record_arrival(15, 220, now));
  EXPECT_EQ(t.strikes(), 0u);
  // base = elapsed + old base + old last clock - new clock.
  const std::uint64_t base = (now - (U + 8)) + 0 + 50'008 - 220;
  EXPECT_EQ(t.base(), base);
  EXPECT_EQ(t.history(), (std::vector<Segment>{{15, 220, base}}));
  EXPECT_FALSE(t.rate());
  EXPECT_EQ(t.received_at_us(15, 220), now);
}

TEST(HspoTimeline, RestartBaseNeverNegative) {
  Timeline t;
  ASSERT_TRUE(t.record_arrival(100, 10, U));
  for (std::uint32_t i = 0; i < 15; ++i) ASSERT_FALSE(t.record_arrival(i, 4'000'000'000u, U));
  ASSERT_TRUE(t.record_arrival(15, 4'000'000'000u, U));
  EXPECT_EQ(t.base(), 0u);
}

TEST(HspoTimeline, ClockWrapIsBridged) {
  Timeline t;
  ASSERT_TRUE(t.record_arrival(99, static_cast<std::uint32_t>(kTwo32 - 796), U));
  ASSERT_TRUE(t.record_arrival(100, static_cast<std::uint32_t>(kTwo32 - 296), U + 500));
  ASSERT_EQ(t.rate(), 500u);
  ASSERT_FALSE(t.modulus());
  ASSERT_TRUE(t.record_arrival(101, 200, U + 1100));
  const std::uint64_t jump = kTwo32 + 104;
  EXPECT_EQ(t.base(), jump);
  EXPECT_EQ(t.modulus(), jump);
  // The unwrapped clock ran on by the 600 us that passed.
  EXPECT_EQ(200 + t.base(), (kTwo32 - 296) + 600);
  EXPECT_EQ(t.history(), (std::vector<Segment>{{99, static_cast<std::uint32_t>(kTwo32 - 796), 0}, {101, 200, jump}}));
  // Both sides of the wrap map to their arrival times.
  EXPECT_EQ(t.received_at_us(101, 200), U + 1100);
  EXPECT_EQ(t.received_at_us(100, static_cast<std::uint32_t>(kTwo32 - 296)), U + 500);
}

TEST(HspoTimeline, SmallerClockWithoutWrapChangesNothingElse) {
  Timeline t;
  ASSERT_TRUE(t.record_arrival(5, 900, U));
  ASSERT_TRUE(t.record_arrival(6, 1000, U + 100));
  const auto rate = t.rate();
  ASSERT_TRUE(t.record_arrival(6, 900, U + 150));  // same index, clock back, not across the edge
  EXPECT_EQ(t.rate(), rate);
  EXPECT_EQ(t.base(), 0u);
  EXPECT_FALSE(t.modulus());
  EXPECT_EQ(t.history().size(), 1u);
  EXPECT_EQ(t.last(), (LastArrival{6, 900, U + 150}));
  EXPECT_EQ(t.offset(), static_cast<std::int64_t>(U + 150 - 900));
}

TEST(HspoTimeline, SameIndexAcrossTheEdgeIsAWrap) {
  Timeline t;
  ASSERT_TRUE(t.record_arrival(5, static_cast<std::uint32_t>(kTwo32 - 10), U));
  ASSERT_TRUE(t.record_arrival(5, 10, U + 20));
  // jump = (2^32 - 20) + the 20 us that passed.
  EXPECT_EQ(t.base(), kTwo32);
  EXPECT_EQ(10 + t.base(), (kTwo32 - 10) + 20);
  EXPECT_EQ(t.history().size(), 2u);
}

TEST(HspoTimeline, HistoryKeepsTheNewest32) {
  Timeline t;
  std::uint64_t now = U;
  std::uint32_t index = 0;
  ASSERT_TRUE(t.record_arrival(index, 0, now));
  for (int w = 0; w < 40; ++w) {
    now += 1000;
    ASSERT_TRUE(t.record_arrival(++index, 0xFFFFFF00u, now));
    now += 1000;
    ASSERT_TRUE(t.record_arrival(++index, 0x10u, now));  // a wrap
  }
  const auto h = t.history();
  ASSERT_EQ(h.size(), kHistory);
  EXPECT_EQ(h.back().index, index);
  EXPECT_EQ(h.front().index, index - 2 * 31);
  for (std::size_t i = 1; i < h.size(); ++i) EXPECT_GT(h[i].base, h[i - 1].base);
  EXPECT_EQ(t.received_at_us(index, 0x10u), now);
}

TEST(HspoTimeline, IndexWrapIsAForwardStep) {
  Timeline t;
  std::uint64_t now = U;
  std::uint32_t clock = 1000;
  for (std::uint32_t index = 0xFFFFFFF0u;; ++index) {
    ASSERT_TRUE(t.record_arrival(index, clock, now)) << index;
    EXPECT_EQ(t.strikes(), 0u);
    if (index == 0x10u) break;
    clock += 8;
    now += 8;
  }
  EXPECT_EQ(t.rate(), 8u);
  EXPECT_EQ(t.history().size(), 1u);
  // Packets before the index wrap still map into the one segment.
  EXPECT_EQ(t.received_at_us(0xFFFFFFFFu, 1000 + 15 * 8), now - 17 * 8);
}

TEST(HspoTimeline, ResultOutsideTheClockRangeIsNothing) {
  // A host clock that jumps far ahead makes the bridged wraps huge; a packet
  // of the middle segment then maps past the range of time stamps.
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t E = 4'000'000'000'000'000'000ull;
  Timeline t;
  ASSERT_TRUE(t.record_arrival(0, 0, 0));
  ASSERT_TRUE(t.record_arrival(1, 0xFFFFFFFFu, 0));
  ASSERT_TRUE(t.record_arrival(2, 0, E));
  ASSERT_TRUE(t.record_arrival(3, 0xFFFFFFFFu, E));
  ASSERT_TRUE(t.record_arrival(4, 0, kMax));
  EXPECT_EQ(t.base(), kMax);
  const auto h = t.history();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[1], (Segment{2, 0, 0xFFFFFFFFull + E}));
  const auto us = t.received_at_us(2, 0);
  ASSERT_TRUE(us);
  EXPECT_EQ(*us, 0xFFFFFFFFull + E);
  EXPECT_FALSE(stamp_from_unix_us(*us));
  StreamState s;
  for (auto [i, c, n] : {std::tuple{0u, 0u, 0ull}, {1u, 0xFFFFFFFFu, 0ull}, {2u, 0u, E}, {3u, 0xFFFFFFFFu, E},
                         {4u, 0u, kMax}})
    ASSERT_TRUE(s.record_arrival(i, c, n));
  EXPECT_FALSE(s.received_at(2, 0));
  EXPECT_TRUE(s.received_at(0, 0));
}

TEST(HspoTimeline, ExtremesSaturate) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  Timeline t;
  ASSERT_TRUE(t.record_arrival(0, 100, 0));
  ASSERT_TRUE(t.record_arrival(1, 50, kMax));  // the wall clock's whole range passed
  EXPECT_EQ(t.base(), kMax);
  EXPECT_EQ(t.modulus(), kMax);
  // (50 + base) wraps modulo 2^64, so the sum with the offset is -1: nothing.
  EXPECT_FALSE(t.received_at_us(1, 50));
  EXPECT_EQ(t.received_at_us(0, 100), 50u);
  ASSERT_TRUE(t.record_arrival(2, 10, kMax));
  EXPECT_EQ(t.base(), kMax);
  EXPECT_EQ(t.modulus(), 40u);  // the smallest jump bridged so far
}

TEST(HspoTimeline, StampRange) {
  EXPECT_EQ(stamp_from_unix_us(0)->ticks, time_util::kUnixEpochTicks);
  EXPECT_EQ(stamp_from_unix_us(1)->ticks, time_util::kUnixEpochTicks + 10);
  const std::uint64_t max_us = (std::numeric_limits<std::uint64_t>::max() - time_util::kUnixEpochTicks) / 10;
  EXPECT_TRUE(stamp_from_unix_us(max_us));
  EXPECT_FALSE(stamp_from_unix_us(max_us + 1));
}

TEST(HspoStreamState, ReadersSeeWholeViews) {
  StreamState s;
  EXPECT_FALSE(s.received_at(0, 0));
  constexpr std::uint32_t kPackets = 200000;
  std::atomic<std::uint32_t> published{0};
  std::atomic<bool> bad{false};
  std::thread writer([&] {
    for (std::uint32_t i = 1; i <= kPackets; ++i) {
      // The wall clock runs 10 us per packet, the controller's clock 8: the
      // offset moves with every packet.
      if (!s.record_arrival(i, 8 * i, U + 10ull * i)) bad = true;
      published.store(i, std::memory_order_release);
    }
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      std::uint32_t seen = 0;
      while (seen < kPackets) {
        seen = published.load(std::memory_order_acquire);
        if (seen == 0) continue;
        const std::uint32_t j = seen / 2 + 1;
        const auto at = s.received_at(j, 8 * j);
        if (!at) {
          bad = true;
          continue;
        }
        // t = 8j + offset_n with offset_n = U + 2n for the view of packet n >= seen.
        const std::uint64_t us = (at->ticks - time_util::kUnixEpochTicks) / 10;
        const std::uint64_t extra = us - U - 8ull * j;
        if (extra % 2 != 0 || extra / 2 < seen || extra / 2 > kPackets) bad = true;
      }
    });
  }
  writer.join();
  for (auto& r : readers) r.join();
  EXPECT_FALSE(bad.load());
  EXPECT_EQ(s.view().history_len, 1u);
}
