// Python-free parts of the RMI driver: sequence numbers, UTF-8 faults,
// controller error texts, the feature gates, and the request queue, answer
// times and spin windows its send path runs on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "rmi/errors.hpp"
#include "rmi/gates.hpp"
#include "rmi/thread.hpp"
#include "runtime/reply_latency.hpp"

namespace kestrune::rmi {
namespace {

using namespace std::chrono_literals;
using sync::RecvStatus;
using sync::SendStatus;
using Queue = RmiRequest::link_queue;

RmiRequest request(std::uint32_t producer, std::uint32_t n) {
  RmiRequest r{new_request()};
  r.block->sequence = producer;
  r.block->sequence_id = n;
  return r;
}

TEST(RequestQueue, EachProducersOrderSurvivesConcurrentPushes) {
  Queue q;
  constexpr std::uint32_t kProducers = 4, kEach = 20000;
  std::vector<std::thread> producers;
  for (std::uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&q, p] {
      for (std::uint32_t i = 1; i <= kEach; ++i) ASSERT_EQ(q.try_send(request(p, i)), SendStatus::Ok);
    });
  }
  std::uint32_t last[kProducers] = {};
  std::uint32_t got = 0;
  RmiRequest r;
  while (got < kProducers * kEach) {
    if (q.try_recv(r) != RecvStatus::Ok) continue;
    ASSERT_TRUE(r.block);
    ASSERT_EQ(r.block->queued, nullptr);  // the queue's own reference came back out
    EXPECT_EQ(r.block->sequence_id, last[r.block->sequence] + 1);
    last[r.block->sequence] = r.block->sequence_id;
    ++got;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(q.try_recv(r), RecvStatus::Empty);
}

TEST(RequestQueue, CloseStrandsNothingPushedBeforeIt) {
  // Producers keep pushing while the consumer closes: every request is either
  // refused (and still the producer's) or drained after the close.
  for (int round = 0; round < 20; ++round) {
    Queue q;
    std::atomic<std::uint32_t> accepted{0}, refused{0};
    std::vector<std::thread> producers;
    for (std::uint32_t p = 0; p < 3; ++p) {
      producers.emplace_back([&, p] {
        for (std::uint32_t i = 1;; ++i) {
          RmiRequest r = request(p, i);
          StatePtr keep = state_of(r.block);
          if (q.try_send(std::move(r)) == SendStatus::Closed) {
            ASSERT_TRUE(r.block);  // left with the caller
            refused.fetch_add(1);
            return;
          }
          accepted.fetch_add(1);
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
    std::uint32_t drained = 0;
    RmiRequest r;
    for (int i = 0; i < 1000 && q.try_recv(r) == RecvStatus::Ok; ++i) ++drained;
    q.close();
    // Every accepted push is linked now; a refused one still under way shows as Empty.
    while (q.try_recv(r) == RecvStatus::Ok) ++drained;
    for (auto& t : producers) t.join();
    EXPECT_EQ(q.try_recv(r), RecvStatus::Closed);
    EXPECT_EQ(refused.load(), 3u);
    EXPECT_EQ(drained, accepted.load());
    EXPECT_EQ(q.try_send(request(9, 1)), SendStatus::Closed);
  }
}

TEST(RequestQueue, DroppingAQueueReleasesWhatItHolds) {
  std::weak_ptr<RmiRequestBlock> left;
  {
    Queue q;
    RmiRequest r = request(0, 1);
    left = r.block;
    ASSERT_EQ(q.try_send(std::move(r)), SendStatus::Ok);
    EXPECT_FALSE(left.expired());  // kept alive by the queue alone
  }
  EXPECT_TRUE(left.expired());
}

TEST(ReplyLatency, SpinWindowFollowsTheUsualAnswerTime) {
  runtime::ReplyLatency l;
  const auto now = time_util::MonoClock::now();
  EXPECT_EQ(l.spin_window(now), 0ns);  // nothing answered yet: no spin
  for (int i = 0; i < 50; ++i) l.record(30us);
  EXPECT_EQ(l.typical(), 30us);
  EXPECT_EQ(l.spin_window(now), 80us);
  // One late answer moves the average but does not switch spinning off for long.
  l.record(10s);
  EXPECT_LE(l.typical(), 30us + 2000us / 8);  // a sample counts at most 2 ms
  for (int i = 0; i < 40 && l.spin_window(now) == 0ns; ++i) l.record(30us);
  EXPECT_GT(l.spin_window(now), 0ns);
  // A slow peer: spinning would only burn the waiter's CPU.
  for (int i = 0; i < 100; ++i) l.record(2ms);
  EXPECT_EQ(l.spin_window(now), 0ns);
  for (int i = 0; i < 100; ++i) l.record(114us);
  EXPECT_GE(l.spin_window(now), 246us);  // the average settles to within a few ns
  EXPECT_LE(l.spin_window(now), runtime::ReplyLatency::kMaxSpin);
  for (int i = 0; i < 100; ++i) l.record(120us);
  EXPECT_EQ(l.spin_window(now), 0ns);  // 260 us would exceed the bound
}

TEST(ReplyLatency, LostTimeSlicesPauseSpinning) {
  using L = runtime::ReplyLatency;
  L l;
  const auto t0 = time_util::MonoClock::now();
  for (int i = 0; i < 10; ++i) l.record(20us);
  ASSERT_EQ(l.spin_window(t0), 60us);
  // Jitter, and single lost slices far apart, are no contention.
  for (int i = 0; i < 50; ++i) l.note_stall(t0 + i * 1ms, 300us);
  l.note_stall(t0, 2ms);
  l.note_stall(t0 + 150ms, 2ms);
  EXPECT_EQ(l.spin_window(t0 + 150ms), 60us);
  // Two within the pairing time are.
  const auto t1 = t0 + 200ms;
  l.note_stall(t1, L::kLostSlice);
  EXPECT_EQ(l.spin_window(t1), 0ns);
  EXPECT_EQ(l.spin_window(t1 + L::kBackOff - 1us), 0ns);
  for (int i = 0; i < 10; ++i) l.record(20us);  // fast answers do not end the pause early
  EXPECT_EQ(l.spin_window(t1 + 1ms), 0ns);
  EXPECT_EQ(l.spin_window(t1 + L::kBackOff), 60us);
}

TEST(SpinWindow, CompletionInsideTheWindowAndTheDeadlineStillRule) {
  using Clock = time_util::MonoClock;
  {
    // Completed from another thread while the waiter spins.
    RmiHandleState cell;
    cell.spin_until(Clock::now() + 5s);
    std::thread t([&] {
      std::this_thread::sleep_for(1ms);
      cell.complete(Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::Timeout)));
    });
    EXPECT_TRUE(cell.wait_for(10s));
    t.join();
  }
  {
    // The deadline cuts the window short.
    RmiHandleState cell;
    cell.spin_until(Clock::now() + 10s);
    const auto t0 = Clock::now();
    EXPECT_FALSE(cell.wait_until(t0 + 20ms));
    EXPECT_LT(Clock::now() - t0, 5s);
    EXPECT_FALSE(cell.wait_for(0ns));
  }
  {
    // A window already over: the wait sleeps and is woken as before.
    RmiHandleState cell;
    cell.spin_until(Clock::now() - 1s);
    std::thread t([&] {
      std::this_thread::sleep_for(20ms);
      cell.complete(Completion(std::in_place_index<1>, RmiError::of(RmiErrorKind::Timeout)));
    });
    EXPECT_TRUE(cell.wait_for(10s));
    t.join();
  }
}

TEST(SequenceId, StartsAtOneAndNeverRepeatsAtWrap) {
  std::atomic<std::uint32_t> c{0};
  std::uint32_t prev = 0;
  EXPECT_EQ(next_sequence_id(c, prev), 1u);
  EXPECT_EQ(prev, 0u);
  c = 0xFFFFFFFEu;
  EXPECT_EQ(next_sequence_id(c, prev), 0xFFFFFFFFu);
  EXPECT_EQ(next_sequence_id(c, prev), 1u);
  EXPECT_EQ(prev, 0xFFFFFFFFu);
  EXPECT_EQ(next_sequence_id(c, prev), 2u);
}

TEST(Utf8, FaultsLikeTheStandardDecoder) {
  struct Case {
    std::string_view text;
    bool valid;
    std::size_t index;
    std::uint32_t len;
  } cases[] = {
      {"plain", true, 0, 0},
      {"\xC3\xA9t\xC3\xA9", true, 0, 0},
      {"ab\xFF", false, 2, 1},
      {"ab\xC3", false, 2, 0},
      {"\xE2\x82", false, 0, 0},
      {"\xE2\x82x", false, 0, 2},
      {"\xED\xA0\x80", false, 0, 1},
      {"\xF0\x9F\x98\x80ok", true, 0, 0},
      {"\xF0\x9F\x98x", false, 0, 3},
      {"\xC0\x80", false, 0, 1},
  };
  for (const Case& c : cases) {
    auto f = check_utf8(c.text);
    EXPECT_EQ(!f.has_value(), c.valid) << c.text;
    if (f) {
      EXPECT_EQ(f->index, c.index) << c.text;
      EXPECT_EQ(f->len, c.len) << c.text;
    }
  }
}

TEST(FanucCodes, TextsAndUnlistedNumbers) {
  EXPECT_EQ(fmt_fanuc_error_code(2556929), "Internal System Error. (2556929)");
  EXPECT_EQ(fmt_fanuc_error_code(2556934), "Cannot Execute TP program. (2556934)");
  EXPECT_EQ(fmt_fanuc_error_code(2556936), "Cannot Execute TP program. (2556936)");
  EXPECT_EQ(fmt_fanuc_error_code(2556981), "Invalid Call Program Name. (2556981)");
  EXPECT_EQ(fmt_fanuc_error_code(2556928), "Unrecognized FANUC Error ID (2556928)");
  EXPECT_EQ(fmt_fanuc_error_code(2556982), "Unrecognized FANUC Error ID (2556982)");
  EXPECT_EQ(RmiError::fanuc(1).display(), "Fanuc returned error#: Unrecognized FANUC Error ID (1)");
}

TEST(FeatureGates, Rules) {
  const std::vector<std::uint16_t> none, r921{921}, r640{640};
  struct Case {
    std::vector<const char*> keys;
    std::uint8_t major;
    const std::vector<std::uint16_t>* opts;
    const char* refusal;  // nullptr: passes
  } cases[] = {
      {{"Instruction", "ALIM"}, 4, &r921, "ALIM: Requires major version 5 or higher"},
      {{"Instruction", "ALIM"}, 5, &none, "ALIM: Missing software option 'R921'"},
      {{"Instruction", "ALIMREG"}, 5, &r921, nullptr},
      {{"Instruction", "portNumber"}, 9, &none, "portNumber: Field 'LCBType' is missing, required by 'unknown'"},
      {{"LCBType", "LCBValue", "PortType", "portNumber", "portValue"}, 0, &none, nullptr},
      {{"ToolOffsetPRNumber"}, 4, &none, nullptr},
      {{"ToolOffsetPRNumber"}, 3, &none, "ToolOffsetPRNumber: Requires major version 4 or higher"},
      {{"MROT"}, 9, &r640, "MROT: Field 'WristJoint' is missing, required by 'unknown'"},
      {{"MROT", "WristJoint"}, 9, &r640, nullptr},
      {{"alim"}, 0, &none, nullptr},
  };
  for (const Case& c : cases) {
    auto r = check_feature_gates(c.keys.data(), c.keys.size(), "FRC_LinearMotion", c.major, *c.opts);
    if (c.refusal) {
      ASSERT_TRUE(r.has_value()) << c.refusal;
      EXPECT_EQ(*r, c.refusal);
    } else {
      EXPECT_FALSE(r.has_value()) << (r ? *r : "");
    }
  }
}

TEST(RmiErrorCopy, IoKeepsOnlyTheKind) {
  EXPECT_EQ(RmiError::os(ECONNRESET).copy_out().io_text(), "connection reset");
  EXPECT_EQ(RmiError::os(EPIPE).copy_out().display(), "Failed to send data: broken pipe");
  EXPECT_EQ(RmiError::io_msg(IoKind::Other, "sending on a closed channel").copy_out().io_text(), "other error");
  EXPECT_EQ(RmiError::of(RmiErrorKind::PacketStructure, "x").copy_out().display(), "Rmi packet structure error: x");
}

}  // namespace
}  // namespace kestrune::rmi
