/*
 * Turns a packet's wrapping 32-bit clock into a wall time in microseconds. Timeline adds a 64-bit
 * base to the clock so that the sum carries on across wraps and restarts, keeps changes of base as
 * segments, and holds the offset between that sum and the latest arrival time. StreamState feeds
 * arrivals to its Timeline and publishes a copy through a sequence lock, from which readers
 * resolve packets without a mutex. Recording needs a single writer at a time, as timeline_ itself
 * is unguarded.
 */
#include "hspo/timeline.hpp"

#include <limits>

namespace kestrune::hspo {

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kTwoTo32 = 1ull << 32;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t r;
  return __builtin_add_overflow(a, b, &r) ? kMax64 : r;
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t r;
  return __builtin_mul_overflow(a, b, &r) ? kMax64 : r;
}

// The wall clock can be set back, so a negative span counts as zero instead of wrapping to a huge
// one.
std::uint64_t elapsed_us(std::uint64_t now_us, std::uint64_t then_us) noexcept {
  return now_us >= then_us ? now_us - then_us : 0;
}

// The index counts forward through its wrap: 0xFFFFFFFF to 0 is one step on.
bool index_before(std::uint32_t a, std::uint32_t b) noexcept { return static_cast<std::int32_t>(a - b) < 0; }
bool index_at_most(std::uint32_t a, std::uint32_t b) noexcept { return !index_before(b, a); }

std::uint64_t modulus_or_default(const std::optional<std::uint64_t>& m) noexcept { return m ? *m : kTwoTo32; }

inline void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// ---------------------------------------------------------------- Timeline

bool Timeline::record_arrival(std::uint32_t index, std::uint32_t clock, std::uint64_t now_us,
                              bool* history_changed) noexcept {
  bool changed = false;
  if (last_) {
    const LastArrival last = *last_;
    if (index_before(index, last.index)) {
      // An older index is refused until kRestartStrikes of them have come with no accepted packet
      // in between, so a few late datagrams do not pass for a restart. A refusal leaves last_ and
      // the base untouched.
      if (++strikes_ < kRestartStrikes) {
        if (history_changed) *history_changed = false;
        return false;
      }
      // The stream restarted: carry the unwrapped clock on from where the
      // old stream left it by the wall time that passed.
      const std::uint64_t sum = elapsed_us(now_us, last.now_us) + base_ + last.clock;
      base_ = sum >= clock ? sum - clock : 0;
      hist_len_ = 0;
      hist_head_ = 0;
      rate_.reset();
      changed = true;
    } else {
      const std::uint32_t di = index - last.index;
      if (clock >= last.clock) {
        // Clock advance per index step, rounded down. Dividing by the index difference allows for
        // lost packets: 8000 over two steps gives 4000.
        if (di != 0 && clock > last.clock) rate_ = (clock - last.clock) / di;
      } else {
        const std::uint64_t m = modulus_or_default(modulus_);
        const std::uint64_t q = m / 4;
        // A smaller clock with a newer index is taken as a wrap. With the same index it counts
        // only when the clock fell from the top quarter of the range to the bottom quarter;
        // otherwise the base stays.
        const bool wrap = di != 0 || (last.clock > m - q && clock < q);
        if (wrap) {
          const std::uint64_t estimate = rate_ ? sat_mul(di, *rate_) : 0;
          const std::uint64_t elapsed = elapsed_us(now_us, last.now_us);
          // Example: the clock goes from 9990 to 5 in one step, with rate 10 and 8 us elapsed. The
          // jump is 9985 + 10 = 9995, so the unwrapped clock advances by 10. The larger of the two
          // estimates is used.
          const std::uint64_t jump =
              sat_add(static_cast<std::uint64_t>(last.clock - clock), elapsed > estimate ? elapsed : estimate);
          base_ = sat_add(base_, jump);
          // A jump approximates the clock's range, and the smallest one seen is kept, since a long
          // pause or late arrival only makes it larger.
          if (!modulus_ || jump < *modulus_) modulus_ = jump;
        }
      }
    }
  }
  accept(index, clock, now_us, changed);
  if (history_changed) *history_changed = changed;
  return true;
}

// Adds a segment only when the base differs from the newest one or the history is empty, as after
// a restart. A full ring drops its oldest segment by moving the head on.
void Timeline::accept(std::uint32_t index, std::uint32_t clock, std::uint64_t now_us, bool& history_changed) noexcept {
  strikes_ = 0;
  if (hist_len_ == 0 || segment(hist_len_ - 1).base != base_) {
    if (hist_len_ == kHistory) {
      hist_head_ = (hist_head_ + 1) % kHistory;
      --hist_len_;
    }
    hist_[(hist_head_ + hist_len_) % kHistory] = Segment{index, clock, base_};
    ++hist_len_;
    history_changed = true;
  }
  last_ = LastArrival{index, clock, now_us};
  // The subtraction is done unsigned and read back as signed, so an unwrapped clock ahead of the
  // wall time gives a negative offset.
  offset_ = static_cast<std::int64_t>(now_us - (static_cast<std::uint64_t>(clock) + base_));
}

std::vector<Segment> Timeline::history() const {
  std::vector<Segment> out;
  out.reserve(hist_len_);
  for (std::size_t i = 0; i < hist_len_; ++i) out.push_back(segment(i));
  return out;
}

TimelineView Timeline::view() const noexcept {
  TimelineView v;
  v.offset = offset_;
  v.modulus = modulus_;
  v.last_clock = last_ ? last_->clock : 0;
  v.history_len = hist_len_;
  for (std::size_t i = 0; i < hist_len_; ++i) v.history[i] = segment(i);
  return v;
}

std::optional<std::uint64_t> Timeline::received_at_us(std::uint32_t index, std::uint32_t clock) const noexcept {
  return view().received_at_us(index, clock);
}

// Finds the base that applied when the packet was sent. With segments (index 10, clock 100, base
// 0) and (index 20, clock 5, base 9995), packet (15, 9000) precedes the second and uses base 0.
// With offset 1000000 the result is 1009000.
std::optional<std::uint64_t> TimelineView::received_at_us(std::uint32_t index, std::uint32_t clock) const noexcept {
  if (!offset || history_len == 0) return std::nullopt;
  const Segment& newest = history[history_len - 1];
  std::optional<std::uint64_t> base;
  if (index_at_most(newest.index, index) && newest.clock <= clock && clock <= last_clock) {
    base = newest.base;
  } else {
    // Starts at the second newest segment and goes back to the oldest, so the latest one that fits
    // wins.
    for (std::size_t i = history_len - 1; i-- > 0;) {
      const Segment& s = history[i];
      if (index_at_most(s.index, index) && s.clock <= clock) {
        base = s.base;
        break;
      }
    }
  }
  if (!base) {
    // Older than the whole history: one clock range before its oldest segment.
    const std::uint64_t m = modulus_or_default(modulus);
    base = history[0].base >= m ? history[0].base - m : 0;
  }
  // Computed in 128 bits because the offset may be negative; a result outside the unsigned 64-bit
  // range yields no value.
  const __int128 t = static_cast<__int128>(static_cast<std::uint64_t>(clock) + *base) + *offset;
  if (t < 0 || t > static_cast<__int128>(kMax64)) return std::nullopt;
  return static_cast<std::uint64_t>(t);
}

std::optional<time_util::SystemTime> stamp_from_unix_us(std::uint64_t unix_us) noexcept {
  constexpr std::uint64_t kTicksPerUs = 10;
  // Tests the limit by division, so neither the multiplication nor the addition below can
  // overflow.
  if (unix_us > (kMax64 - time_util::kUnixEpochTicks) / kTicksPerUs) return std::nullopt;
  return time_util::SystemTime{time_util::kUnixEpochTicks + unix_us * kTicksPerUs};
}

// ---------------------------------------------------------------- StreamState

namespace {

// Head words of a published view.
enum : std::size_t { kFlags = 0, kOffset = 1, kLastClock = 2, kModulus = 3 };
constexpr std::uint64_t kHasOffset = 1;
constexpr std::uint64_t kHasModulus = 2;

}  // namespace

StreamState::StreamState() noexcept {
  for (auto& w : words_) w.store(0, std::memory_order_relaxed);
}

bool StreamState::record_arrival(std::uint32_t index, std::uint32_t clock, std::uint64_t now_us) noexcept {
  bool history_changed = false;
  if (!timeline_.record_arrival(index, clock, now_us, &history_changed)) return false;
  publish(history_changed);
  return true;
}

// A sequence lock built from release stores and acquire loads only: every
// word is an atomic, so a reader overlapping a write reads old or new words,
// never torn ones, and the counter tells it to try again.
void StreamState::publish(bool with_history) noexcept {
  const TimelineView v = timeline_.view();
  // Odd while writing; the acquire half keeps the word stores after it.
  const std::uint32_t s = seq_.fetch_add(1, std::memory_order_acq_rel);
  const auto put = [this](std::size_t i, std::uint64_t w) { words_[i].store(w, std::memory_order_release); };
  // The flag bits sit below bit 8 and the history length above: offset, modulus and three segments
  // give 0x303.
  const std::uint64_t flags = (v.offset ? kHasOffset : 0) | (v.modulus ? kHasModulus : 0) |
                              (static_cast<std::uint64_t>(v.history_len) << 8);
  put(kFlags, flags);
  put(kOffset, static_cast<std::uint64_t>(v.offset.value_or(0)));
  put(kLastClock, v.last_clock);
  put(kModulus, v.modulus.value_or(0));
  // Without a new segment the history words already published are still right, so the usual packet
  // writes only the four head words.
  if (with_history) {
    for (std::size_t i = 0; i < v.history_len; ++i) {
      const Segment& g = v.history[i];
      put(kHead + 2 * i, (static_cast<std::uint64_t>(g.index) << 32) | g.clock);
      put(kHead + 2 * i + 1, g.base);
    }
  }
  seq_.store(s + 2, std::memory_order_release);
}

TimelineView StreamState::view() const noexcept {
  std::array<std::uint64_t, kWords> w;
  for (;;) {
    const std::uint32_t s1 = seq_.load(std::memory_order_acquire);
    if (s1 & 1u) {
      cpu_relax();
      continue;
    }
    // Acquire loads: a word written after the counter went odd carries that
    // odd count to the check below.
    for (std::size_t i = 0; i < kWords; ++i) w[i] = words_[i].load(std::memory_order_acquire);
    // An unchanged even count means that no write overlapped the copy; otherwise all words are
    // read again.
    if (seq_.load(std::memory_order_relaxed) == s1) break;
  }
  TimelineView v;
  const std::uint64_t flags = w[kFlags];
  if (flags & kHasOffset) v.offset = static_cast<std::int64_t>(w[kOffset]);
  if (flags & kHasModulus) v.modulus = w[kModulus];
  v.last_clock = static_cast<std::uint32_t>(w[kLastClock]);
  v.history_len = static_cast<std::size_t>(flags >> 8);
  if (v.history_len > kHistory) v.history_len = kHistory;
  for (std::size_t i = 0; i < v.history_len; ++i) {
    const std::uint64_t ic = w[kHead + 2 * i];
    v.history[i] = Segment{static_cast<std::uint32_t>(ic >> 32), static_cast<std::uint32_t>(ic), w[kHead + 2 * i + 1]};
  }
  return v;
}

// Gives no value before the first accepted packet, when there is no offset yet, or when the time
// does not fit.
std::optional<time_util::SystemTime> StreamState::received_at(std::uint32_t index, std::uint32_t clock) const noexcept {
  const auto us = view().received_at_us(index, clock);
  if (!us) return std::nullopt;
  return stamp_from_unix_us(*us);
}

}  // namespace kestrune::hspo
