// How long a driver's peer takes to answer a request once it is on the wire,
// and from that how long a waiter should busy-wait before it sleeps.  A sleep and the wake-up
// after it cost tens of microseconds on a virtual or idle machine, more than
// a fast peer takes to answer; spinning through the usual answer time saves
// both.  Against a slow peer there is no spin, and neither while the CPUs
// are contended: a spinning thread then loses its place to other work and
// delays the very threads it waits for.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "base/time_util.hpp"

namespace kestrune::runtime {

class ReplyLatency {
 public:
  // Spin windows longer than this are not worth their CPU time.  It sits
  // above what a loopback or LAN peer takes while the waiter sleeps (a
  // sleeping thread's wake-up then counts in every sample, so the usual
  // answer time looks twice what it is once both sides stay awake).
  static constexpr std::chrono::nanoseconds kMaxSpin = std::chrono::microseconds(250);

  // One answer took `took`.  Written by the I/O thread alone; a lost update
  // from a second writer would only skip one sample.
  void record(std::chrono::nanoseconds took) noexcept {
    const std::int64_t x = std::clamp<std::int64_t>(took.count(), 1, kSampleCap);
    const std::int64_t e = typical_.load(std::memory_order_relaxed);
    typical_.store(e == 0 ? x : e + (x - e) / 8, std::memory_order_relaxed);
  }

  // The running average; zero before the first answer.
  std::chrono::nanoseconds typical() const noexcept {
    return std::chrono::nanoseconds(typical_.load(std::memory_order_relaxed));
  }

  // How long after its post (at `now`) a request is worth spinning for:
  // twice the usual answer time and a margin; zero when that exceeds
  // kMaxSpin, before the first answer, and for kBackOff after contention.
  std::chrono::nanoseconds spin_window(time_util::Deadline now) const noexcept {
    const std::int64_t e = typical_.load(std::memory_order_relaxed);
    if (e == 0) return std::chrono::nanoseconds(0);
    if (now.time_since_epoch().count() < calm_from_.load(std::memory_order_relaxed))
      return std::chrono::nanoseconds(0);
    const std::int64_t w = 2 * e + kMargin;
    return std::chrono::nanoseconds(w > kMaxSpin.count() ? 0 : w);
  }

  // The I/O thread, spinning, saw a call that returns at once take
  // `stalled` (ending at `now`).  Short stalls are a virtual machine's
  // ordinary jitter; a lost time slice (kLostSlice) twice within kPairWithin
  // means other work wants the CPUs, and spin windows pause for kBackOff.
  // Called by the I/O thread alone.
  void note_stall(time_util::Deadline now, std::chrono::nanoseconds stalled) noexcept {
    if (stalled < kLostSlice) return;
    const time_util::Deadline prev = last_lost_;
    last_lost_ = now;
    if (prev != time_util::Deadline::min() && now - prev < kPairWithin)
      calm_from_.store((now + kBackOff).time_since_epoch().count(), std::memory_order_relaxed);
  }

  static constexpr std::chrono::nanoseconds kLostSlice = std::chrono::milliseconds(1);
  static constexpr std::chrono::nanoseconds kPairWithin = std::chrono::milliseconds(100);
  static constexpr std::chrono::nanoseconds kBackOff = std::chrono::milliseconds(250);

 private:
  static constexpr std::int64_t kMargin = 20'000;  // ns
  // One very late answer must not turn spinning off for long.
  static constexpr std::int64_t kSampleCap = 2'000'000;  // ns

  std::atomic<std::int64_t> typical_{0};
  std::atomic<time_util::Deadline::rep> calm_from_{time_util::Deadline::min().time_since_epoch().count()};
  time_util::Deadline last_lost_ = time_util::Deadline::min();  // the I/O thread's
};

}  // namespace kestrune::runtime
