// An event that an I/O thread signals without taking a lock: threads
// register a listener, look at the state they wait for, then block on the
// listener.  A signal reaches every listener registered before it, wakes one
// of those already asleep, and none registered after it, so a signal given
// between registering and blocking is never lost and an old one never cuts
// a new wait short.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "base/time_util.hpp"
#include "platform/futex.hpp"

namespace kestrune::sync {

class NotifyEvent {
 public:
  class Listener {
   public:
    Listener(Listener&& o) noexcept : event_(std::exchange(o.event_, nullptr)), ticket_(o.ticket_) {}
    Listener& operator=(Listener&&) = delete;
    Listener(const Listener&) = delete;
    ~Listener() {
      if (event_ != nullptr) event_->listeners_.fetch_sub(1, std::memory_order_relaxed);
    }

    // A signal came after the registration.
    bool notified() const noexcept { return event_->epoch_.load(std::memory_order_acquire) != ticket_; }

    // Blocks until notified (true) or the monotonic deadline passes (false).
    // Callers holding the interpreter detach first.
    bool wait_until(time_util::Deadline deadline) const noexcept {
      for (;;) {
        if (notified()) return true;
        if (!platform::futex_wait_until(&event_->epoch_, ticket_, deadline)) return false;
      }
    }

   private:
    friend class NotifyEvent;
    Listener(NotifyEvent* e, std::uint32_t ticket) noexcept : event_(e), ticket_(ticket) {}
    NotifyEvent* event_;
    std::uint32_t ticket_;
  };

  NotifyEvent() = default;
  NotifyEvent(const NotifyEvent&) = delete;
  NotifyEvent& operator=(const NotifyEvent&) = delete;

  // The listener must not outlive the event.
  Listener listen() noexcept {
    listeners_.fetch_add(1, std::memory_order_seq_cst);
    return Listener(this, epoch_.load(std::memory_order_seq_cst));
  }

  // Costs one atomic add while nobody listens.
  void notify_one() noexcept {
    // A read-modify-write, not a load: when it finds nobody, a listener
    // that registers later reads this write, so it sees everything the
    // caller published before the signal.
    if (listeners_.fetch_add(0, std::memory_order_seq_cst) == 0) return;
    epoch_.fetch_add(1, std::memory_order_seq_cst);
    platform::futex_wake_one(&epoch_);
  }

 private:
  std::atomic<std::uint32_t> epoch_{0};  // futex word: bumped by each signal
  std::atomic<std::uint32_t> listeners_{0};
};

}  // namespace kestrune::sync
