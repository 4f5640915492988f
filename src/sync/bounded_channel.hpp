// Bounded multi-producer, multi-consumer queue with any number of receiving
// ends, each item taken by exactly one of them.  A short internal lock
// guards the ring; no caller code ever runs under it, and a blocked receiver
// sleeps on its own futex word, so a send wakes exactly the receiver it
// serves.
//
// - The ring grows on demand up to the capacity and never shrinks: a huge
//   capacity costs nothing until items arrive.
// - Capacity 0 is a rendezvous: a send succeeds only by handing the item to
//   a receiver blocked at that moment.
// - When the last sending end goes, the channel closes: receivers take what
//   is left, then see Closed.
// - Receiving ends are Counted (held by the channel's consumers) or Uncounted
//   (held by the producer, e.g. to discard the oldest item of a full
//   channel); counted_receivers() tells whether any consumer remains.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/time_util.hpp"
#include "platform/futex.hpp"
#include "sync/channel.hpp"

namespace kestrune::sync {

enum class ReceiverRole : std::uint8_t { Counted, Uncounted };

namespace bounded_detail {

template <class T>
class Core {
  static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>,
                "bounded channel items must move without throwing");
  static_assert(std::is_default_constructible_v<T>);

 public:
  explicit Core(std::size_t capacity) noexcept : capacity_(capacity) {}
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  std::size_t capacity() const noexcept { return capacity_; }

  SendStatus try_send(T& item) noexcept {
    std::unique_lock<std::mutex> lock(mu_);
    if (closed_ || receivers_.load(std::memory_order_relaxed) == 0) return SendStatus::Closed;
    if (Waiter* w = waiters_.pop_front()) {
      // Only blocked receivers are listed, and they block only on an empty
      // ring, so handing over keeps the order oldest first.
      w->slot = std::move(item);
      // Still under the lock: the waiter re-takes it before its node goes away.
      w->state.store(kServed, std::memory_order_release);
      platform::futex_wake_all(&w->state);
      return SendStatus::Ok;
    }
    if (len_ >= capacity_) return SendStatus::Full;
    if (len_ == ring_.size() && !grow()) return SendStatus::Full;
    ring_[(head_ + len_) % ring_.size()] = std::move(item);
    ++len_;
    return SendStatus::Ok;
  }

  RecvStatus try_recv(T& out) noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    return pop_locked(out);
  }

  // Moves up to `max` items to the back of `out` under one lock: Ok when at
  // least one was taken.  `out` must have room (no allocation here).
  RecvStatus try_recv_many(std::vector<T>& out, std::size_t max) noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    if (len_ == 0) return closed_ ? RecvStatus::Closed : RecvStatus::Empty;
    std::size_t n = len_ < max ? len_ : max;
    const std::size_t room = out.capacity() - out.size();
    if (n > room) n = room;
    if (n == 0) return RecvStatus::Empty;
    for (std::size_t i = 0; i < n; ++i) {
      out.push_back(std::move(ring_[head_]));
      head_ = (head_ + 1) % ring_.size();
    }
    len_ -= n;
    return RecvStatus::Ok;
  }

  RecvStatus recv_until(T& out, time_util::Deadline deadline) noexcept {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      if (const RecvStatus s = pop_locked(out); s != RecvStatus::Empty) return s;
      if (time_util::MonoClock::now() >= deadline) return RecvStatus::Timeout;
      Waiter w;
      waiters_.push_back(&w);
      lock.unlock();
      while (w.state.load(std::memory_order_acquire) == kWaiting && platform::futex_wait_until(&w.state, kWaiting, deadline)) {
      }
      lock.lock();
      const std::uint32_t st = w.state.load(std::memory_order_acquire);
      if (st == kServed) {
        out = std::move(w.slot);
        return RecvStatus::Ok;
      }
      // Timed out (still listed) or released by the close (already unlisted).
      if (st == kWaiting) waiters_.remove(&w);
    }
  }

  void add_sender() noexcept { senders_.fetch_add(1, std::memory_order_relaxed); }
  void drop_sender() noexcept {
    if (senders_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    while (Waiter* w = waiters_.pop_front()) {
      w->state.store(kClosed, std::memory_order_release);
      platform::futex_wake_all(&w->state);
    }
  }

  void add_receiver(ReceiverRole role) noexcept {
    // Counted under the lock so a send never sees a receiver half made.
    std::lock_guard<std::mutex> lock(mu_);
    receivers_.fetch_add(1, std::memory_order_relaxed);
    if (role == ReceiverRole::Counted) counted_.fetch_add(1, std::memory_order_release);
  }
  void drop_receiver(ReceiverRole role) noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    receivers_.fetch_sub(1, std::memory_order_relaxed);
    if (role == ReceiverRole::Counted) counted_.fetch_sub(1, std::memory_order_release);
  }

  std::size_t counted_receivers() const noexcept { return counted_.load(std::memory_order_acquire); }

  bool is_closed() const noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }

  std::size_t size() const noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    return len_;
  }

  // Slots allocated so far (for tests of the lazy growth).
  std::size_t allocated() const noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    return ring_.size();
  }

 private:
  static constexpr std::uint32_t kWaiting = 0;
  static constexpr std::uint32_t kServed = 1;
  static constexpr std::uint32_t kClosed = 2;
  static constexpr std::size_t kFirstSlots = 16;

  struct Waiter {
    std::atomic<std::uint32_t> state{kWaiting};
    T slot{};
    Waiter* prev = nullptr;
    Waiter* next = nullptr;
  };

  // FIFO of blocked receivers; the nodes live on their stacks.
  struct WaiterList {
    Waiter* head = nullptr;
    Waiter* tail = nullptr;
    void push_back(Waiter* w) noexcept {
      w->prev = tail;
      w->next = nullptr;
      (tail ? tail->next : head) = w;
      tail = w;
    }
    Waiter* pop_front() noexcept {
      Waiter* w = head;
      if (w) remove(w);
      return w;
    }
    void remove(Waiter* w) noexcept {
      (w->prev ? w->prev->next : head) = w->next;
      (w->next ? w->next->prev : tail) = w->prev;
      w->prev = w->next = nullptr;
    }
  };

  RecvStatus pop_locked(T& out) noexcept {
    if (len_ == 0) return closed_ ? RecvStatus::Closed : RecvStatus::Empty;
    out = std::move(ring_[head_]);
    head_ = (head_ + 1) % ring_.size();
    --len_;
    return RecvStatus::Ok;
  }

  // Doubles the ring (up to the capacity), keeping the order.  False when
  // memory runs out: the ring stays as it was.
  bool grow() noexcept {
    const std::size_t cur = ring_.size();
    std::size_t next = cur == 0 ? kFirstSlots : (cur > capacity_ / 2 ? capacity_ : cur * 2);
    if (next > capacity_) next = capacity_;
    if (next <= cur) return false;
    try {
      std::vector<T> bigger(next);
      for (std::size_t i = 0; i < len_; ++i) bigger[i] = std::move(ring_[(head_ + i) % cur]);
      ring_ = std::move(bigger);
    } catch (...) {
      return false;
    }
    head_ = 0;
    return true;
  }

  const std::size_t capacity_;
  mutable std::mutex mu_;
  std::vector<T> ring_;  // guarded by mu_
  std::size_t head_ = 0;
  std::size_t len_ = 0;
  bool closed_ = false;
  WaiterList waiters_;
  std::atomic<std::size_t> senders_{0};
  std::atomic<std::size_t> receivers_{0};
  std::atomic<std::size_t> counted_{0};
};

}  // namespace bounded_detail

template <class T>
class BoundedReceiver;

template <class T>
class BoundedSender {
 public:
  using value_type = T;

  BoundedSender() = default;
  BoundedSender(BoundedSender&& o) noexcept = default;
  BoundedSender& operator=(BoundedSender&& o) noexcept {
    if (this != &o) {
      release();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  BoundedSender(const BoundedSender&) = delete;
  BoundedSender& operator=(const BoundedSender&) = delete;
  ~BoundedSender() { release(); }

  BoundedSender clone() const noexcept {
    if (core_) core_->add_sender();
    return BoundedSender(core_);
  }

  // Ok (moved in), Full (`item` untouched), or Closed (no receiver left).
  SendStatus try_send(T& item) noexcept { return core_ ? core_->try_send(item) : SendStatus::Closed; }
  SendStatus try_send(T&& item) noexcept { return try_send(item); }

  // Counted receiving ends that remain.
  std::size_t counted_receivers() const noexcept { return core_ ? core_->counted_receivers() : 0; }
  std::size_t capacity() const noexcept { return core_ ? core_->capacity() : 0; }
  std::size_t size() const noexcept { return core_ ? core_->size() : 0; }
  std::size_t allocated() const noexcept { return core_ ? core_->allocated() : 0; }
  explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  template <class U>
  friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded(std::size_t, ReceiverRole);

  explicit BoundedSender(std::shared_ptr<bounded_detail::Core<T>> c) noexcept : core_(std::move(c)) {}
  void release() noexcept {
    if (core_) core_->drop_sender();
    core_.reset();
  }

  std::shared_ptr<bounded_detail::Core<T>> core_;
};

template <class T>
class BoundedReceiver {
 public:
  using value_type = T;

  BoundedReceiver() = default;
  BoundedReceiver(BoundedReceiver&& o) noexcept : core_(std::move(o.core_)), role_(o.role_) {}
  BoundedReceiver& operator=(BoundedReceiver&& o) noexcept {
    if (this != &o) {
      release();
      core_ = std::move(o.core_);
      role_ = o.role_;
    }
    return *this;
  }
  BoundedReceiver(const BoundedReceiver&) = delete;
  BoundedReceiver& operator=(const BoundedReceiver&) = delete;
  ~BoundedReceiver() { release(); }

  // Another receiving end of the same channel.
  BoundedReceiver clone(ReceiverRole role) const noexcept {
    if (core_) core_->add_receiver(role);
    return BoundedReceiver(core_, role);
  }

  // The receiving calls leave the end itself unchanged, so one end may be
  // used from several threads at once.
  RecvStatus try_recv(T& out) const noexcept { return core_ ? core_->try_recv(out) : RecvStatus::Closed; }
  RecvStatus try_recv_many(std::vector<T>& out, std::size_t max) const noexcept {
    return core_ ? core_->try_recv_many(out, max) : RecvStatus::Closed;
  }
  // Ok, Timeout at the monotonic deadline, or Closed once closed and empty.
  RecvStatus recv_until(T& out, time_util::Deadline deadline) const noexcept {
    return core_ ? core_->recv_until(out, deadline) : RecvStatus::Closed;
  }

  bool is_closed() const noexcept { return !core_ || core_->is_closed(); }
  std::size_t size() const noexcept { return core_ ? core_->size() : 0; }
  std::size_t counted_receivers() const noexcept { return core_ ? core_->counted_receivers() : 0; }
  std::size_t capacity() const noexcept { return core_ ? core_->capacity() : 0; }
  ReceiverRole role() const noexcept { return role_; }
  explicit operator bool() const noexcept { return core_ != nullptr; }

 private:
  template <class U>
  friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded(std::size_t, ReceiverRole);

  BoundedReceiver(std::shared_ptr<bounded_detail::Core<T>> c, ReceiverRole role) noexcept
      : core_(std::move(c)), role_(role) {}
  void release() noexcept {
    if (core_) core_->drop_receiver(role_);
    core_.reset();
  }

  std::shared_ptr<bounded_detail::Core<T>> core_;
  ReceiverRole role_ = ReceiverRole::Counted;
};

// A channel of `capacity` items with one sending and one receiving end.
template <class T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded(std::size_t capacity,
                                                        ReceiverRole role = ReceiverRole::Counted) {
  auto core = std::make_shared<bounded_detail::Core<T>>(capacity);
  core->add_sender();
  core->add_receiver(role);
  return {BoundedSender<T>(core), BoundedReceiver<T>(core, role)};
}

}  // namespace kestrune::sync
