// Arrival bookkeeping of one HSPO stream: which packets are delivered
// (continuity of the 32-bit index) and how the controller's 32-bit clock,
// unwrapped into 64 bits, maps onto the host's wall clock.  One clock tick
// is taken as one microsecond.  Python-free.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/time_util.hpp"

namespace kestrune::hspo {

// From the packet with this index and clock on, the clock was unwrapped with `base`.
struct Segment {
  std::uint32_t index = 0;
  std::uint32_t clock = 0;
  std::uint64_t base = 0;

  friend bool operator==(const Segment&, const Segment&) = default;
};

struct LastArrival {
  std::uint32_t index = 0;
  std::uint32_t clock = 0;
  std::uint64_t now_us = 0;

  friend bool operator==(const LastArrival&, const LastArrival&) = default;
};

inline constexpr std::size_t kHistory = 32;
// Backwards packets in a row that restart the timeline.
inline constexpr std::uint32_t kRestartStrikes = 16;

// What received_at needs of a timeline; copied out for readers on other threads.
struct TimelineView {
  std::optional<std::int64_t> offset;
  std::optional<std::uint64_t> modulus;
  std::uint32_t last_clock = 0;
  std::array<Segment, kHistory> history{};  // oldest first
  std::size_t history_len = 0;

  // Microseconds since the Unix epoch at which the packet with `index` and
  // `clock` was received, or nothing (no packet accepted yet, or a result
  // outside 0 .. 2^64 - 1).
  std::optional<std::uint64_t> received_at_us(std::uint32_t index, std::uint32_t clock) const noexcept;
};

// The state of one stream, for a single thread.
class Timeline {
 public:
  // Whether the packet is delivered; updates the state.  `history_changed`
  // tells whether a segment was added or the history emptied.
  bool record_arrival(std::uint32_t index, std::uint32_t clock, std::uint64_t now_us,
                      bool* history_changed = nullptr) noexcept;

  std::optional<std::uint64_t> received_at_us(std::uint32_t index, std::uint32_t clock) const noexcept;
  TimelineView view() const noexcept;

  std::optional<std::uint64_t> modulus() const noexcept { return modulus_; }
  std::optional<std::uint64_t> rate() const noexcept { return rate_; }
  std::optional<std::int64_t> offset() const noexcept { return offset_; }
  std::optional<LastArrival> last() const noexcept { return last_; }
  std::uint64_t base() const noexcept { return base_; }
  std::uint32_t strikes() const noexcept { return strikes_; }
  std::vector<Segment> history() const;

 private:
  void accept(std::uint32_t index, std::uint32_t clock, std::uint64_t now_us, bool& history_changed) noexcept;
  const Segment& segment(std::size_t i) const noexcept { return hist_[(hist_head_ + i) % kHistory]; }

  std::optional<std::uint64_t> modulus_;
  std::optional<std::uint64_t> rate_;
  std::optional<std::int64_t> offset_;
  std::array<Segment, kHistory> hist_{};  // ring, oldest at hist_head_
  std::size_t hist_head_ = 0;
  std::size_t hist_len_ = 0;
  std::optional<LastArrival> last_;
  std::uint64_t base_ = 0;
  std::uint32_t strikes_ = 0;
};

// The wall-clock instant of `unix_us` microseconds after the epoch, or
// nothing beyond the range of time stamps.
std::optional<time_util::SystemTime> stamp_from_unix_us(std::uint64_t unix_us) noexcept;

// One stream's timeline shared between the broker thread, its only writer,
// and any number of reading threads.  Readers copy a published view under
// a sequence counter and retry when a write overlapped, so the writer never
// waits for a reader.
class StreamState {
 public:
  StreamState() noexcept;
  StreamState(const StreamState&) = delete;
  StreamState& operator=(const StreamState&) = delete;

  // Writer only.
  bool record_arrival(std::uint32_t index, std::uint32_t clock, std::uint64_t now_us) noexcept;

  // Any thread.
  std::optional<time_util::SystemTime> received_at(std::uint32_t index, std::uint32_t clock) const noexcept;
  TimelineView view() const noexcept;

 private:
  static constexpr std::size_t kHead = 4;
  static constexpr std::size_t kWords = kHead + 2 * kHistory;

  void publish(bool with_history) noexcept;

  Timeline timeline_;  // the writer's own
  std::atomic<std::uint32_t> seq_{0};
  std::array<std::atomic<std::uint64_t>, kWords> words_;
};

}  // namespace kestrune::hspo
