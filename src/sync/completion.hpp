// One-shot completion cells: a request's answer is stored once, stamped with
// the wall clock at completion, and handed to any number of blocking waiters
// and to at most one async waker.  Cells are made per request (off the hot
// path) and shared with std::shared_ptr; completing, checking and reading
// never lock or allocate.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "base/time_util.hpp"
#include "platform/futex.hpp"

namespace kestrune {

// A wake-up call for an async task: function pointer plus context, so that
// registering one needs no allocation.
struct WakerFn {
  void (*fn)(void*) = nullptr;
  void* data = nullptr;

  explicit operator bool() const noexcept { return fn != nullptr; }
  void operator()() const noexcept {
    if (fn != nullptr) fn(data);
  }
};

// Holds one waker handed between a single registering task and any number of
// waking threads, without a lock.  A wake that races a registration is never
// lost: the registering side notices and calls the new waker itself.
class AtomicWaker {
 public:
  AtomicWaker() = default;
  AtomicWaker(const AtomicWaker&) = delete;
  AtomicWaker& operator=(const AtomicWaker&) = delete;

  // Replaces the stored waker.  Registrations from several threads at once
  // are not supported (the later one is ignored).
  void register_waker(WakerFn w) noexcept {
    std::uint8_t cur = kWaiting;
    if (state_.compare_exchange_strong(cur, kRegistering, std::memory_order_acquire,
                                       std::memory_order_acquire)) {
      waker_ = w;
      std::uint8_t expect = kRegistering;
      if (!state_.compare_exchange_strong(expect, kWaiting, std::memory_order_acq_rel,
                                          std::memory_order_acquire)) {
        // A wake came in while we held the slot (state is REGISTERING|WAKING);
        // it could not take the waker, so we deliver it.
        const WakerFn taken = std::exchange(waker_, WakerFn{});
        state_.store(kWaiting, std::memory_order_release);
        taken();
      }
    } else if (cur == kWaking) {
      // A wake is taking the old waker right now; this one must still fire.
      w();
    }
  }

  // Takes the stored waker out, if any and if no other thread holds the slot.
  WakerFn take() noexcept {
    const std::uint8_t prev = state_.fetch_or(kWaking, std::memory_order_acq_rel);
    if (prev != kWaiting) return {};  // registering side or another waker handles it
    const WakerFn taken = std::exchange(waker_, WakerFn{});
    state_.fetch_and(static_cast<std::uint8_t>(~kWaking), std::memory_order_release);
    return taken;
  }

  void wake() noexcept { take()(); }

 private:
  static constexpr std::uint8_t kWaiting = 0;
  static constexpr std::uint8_t kRegistering = 1;
  static constexpr std::uint8_t kWaking = 2;

  std::atomic<std::uint8_t> state_{kWaiting};
  WakerFn waker_{};  // guarded by the state protocol above
};

namespace detail {

// Everything of a cell except the value: state word, stamp, waiters, waker.
class CellCore {
 public:
  CellCore() = default;
  CellCore(const CellCore&) = delete;
  CellCore& operator=(const CellCore&) = delete;

  bool is_set() const noexcept { return state_.load(std::memory_order_acquire) == kSet; }

  // The completion's stamp; ticks 0 while the cell is unset.
  time_util::SystemTime timestamp() const noexcept {
    if (!is_set()) return time_util::SystemTime{0};
    return stamp_;
  }

  // Blocks until set or the deadline passes; returns is_set().  Inside the
  // spin window (see spin_until) it busy-checks instead of sleeping.
  bool wait_until(time_util::Deadline deadline) const noexcept {
    if (is_set()) return true;
    if (spin(deadline)) return true;
    // seq_cst pairs with the completer's store-then-load of waiters_: either
    // it sees us counted, or we see the value.
    waiters_.fetch_add(1, std::memory_order_seq_cst);
    for (;;) {
      const std::uint32_t s = state_.load(std::memory_order_seq_cst);
      if (s == kSet) break;
      if (!platform::futex_wait_until(&state_, s, deadline)) break;
    }
    waiters_.fetch_sub(1, std::memory_order_relaxed);
    return is_set();
  }

  bool wait_for(std::chrono::nanoseconds timeout) const noexcept {
    if (is_set()) return true;
    return wait_until(time_util::deadline_after(timeout));
  }

  void wait() const noexcept { wait_until(time_util::Deadline::max()); }

  // Registers the async waker.  Check is_set() afterwards: if the cell was
  // not set yet, the completion will call the waker.
  void register_waker(WakerFn w) noexcept { waker_.register_waker(w); }

  // Waits busy-check the cell until the monotonic instant `until` before
  // they sleep: for answers that usually come sooner than a sleep and the
  // wake-up after it.  Set by the cell's maker before it hands the cell out;
  // by default there is no window.
  void spin_until(time_util::Deadline until) noexcept {
    spin_until_.store(until.time_since_epoch().count(), std::memory_order_relaxed);
  }

 protected:
  ~CellCore() = default;

  // Claims the slot for the caller; false if someone else already did.
  bool claim() noexcept {
    std::uint32_t expect = kEmpty;
    return state_.compare_exchange_strong(expect, kWriting, std::memory_order_acquire,
                                          std::memory_order_relaxed);
  }

  void publish(time_util::SystemTime stamp) noexcept {
    stamp_ = stamp;
    state_.store(kSet, std::memory_order_seq_cst);
  }

  // Runs on every completion, stored or not.
  void notify() noexcept {
    if (waiters_.load(std::memory_order_seq_cst) != 0) platform::futex_wake_all(&state_);
    waker_.wake();
  }

  bool holds_value() const noexcept { return state_.load(std::memory_order_acquire) == kSet; }

 private:
  // True once set within the spin window (cut at `deadline`).
  bool spin(time_util::Deadline deadline) const noexcept {
    const auto rep = spin_until_.load(std::memory_order_relaxed);
    if (rep == kNoSpin) return false;
    const auto until = std::min(deadline, time_util::Deadline(time_util::Deadline::duration(rep)));
    while (time_util::MonoClock::now() < until) {
      // A clock read costs more than a check: several checks per read.
      for (int i = 0; i < 16; ++i) {
        if (is_set()) return true;
        cpu_relax();
      }
    }
    return is_set();
  }

  static void cpu_relax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
  }

  static constexpr std::uint32_t kEmpty = 0;
  static constexpr std::uint32_t kWriting = 1;
  static constexpr std::uint32_t kSet = 2;

  std::atomic<std::uint32_t> state_{kEmpty};
  mutable std::atomic<std::uint32_t> waiters_{0};
  time_util::SystemTime stamp_{0};  // written before state_ becomes kSet
  AtomicWaker waker_;
  static constexpr time_util::Deadline::rep kNoSpin = time_util::Deadline::min().time_since_epoch().count();
  std::atomic<time_util::Deadline::rep> spin_until_{kNoSpin};
};

}  // namespace detail

template <class T>
class CompletionCell : public detail::CellCore {
  // A throwing move would leave the slot claimed but never set.
  static_assert(std::is_nothrow_move_constructible_v<T>,
                "CompletionCell values must be nothrow move constructible");

 public:
  CompletionCell() = default;
  ~CompletionCell() {
    if (holds_value()) std::launder(reinterpret_cast<T*>(storage_))->~T();
  }

  // Stores `value` with the current time unless a value is already there
  // (the first completion wins).  Waiters and the async waker are woken
  // either way.  Returns whether this call stored.
  bool complete(T value) noexcept {
    // Stamp first: the stamp tells when the answer arrived, not when it won.
    const time_util::SystemTime stamp = time_util::now();
    const bool stored = claim();
    if (stored) {
      ::new (static_cast<void*>(storage_)) T(std::move(value));
      publish(stamp);
    }
    notify();
    return stored;
  }

  // The stored value, or nullptr while unset.
  const T* get() const noexcept {
    if (!is_set()) return nullptr;
    return std::launder(reinterpret_cast<const T*>(storage_));
  }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};

// Stamp-only cell (e.g. Stream Motion handles that only record when).
template <>
class CompletionCell<void> : public detail::CellCore {
 public:
  bool complete() noexcept {
    const time_util::SystemTime stamp = time_util::now();
    const bool stored = claim();
    if (stored) publish(stamp);
    notify();
    return stored;
  }
};

using StampCell = CompletionCell<void>;

}  // namespace kestrune
