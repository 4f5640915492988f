// Unbounded single-producer single-consumer channel without locks, for an
// I/O thread that hands values to the Python side: the producer never waits
// for the consumer and, once the queue has held as many values as it holds
// now, never allocates (consumed nodes go back to the producer).
//
// One producer and one consumer at a time.  The consumer may move between
// threads as long as each hand-over orders the calls (a driver's exclusive
// borrow does).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "base/time_util.hpp"
#include "platform/futex.hpp"
#include "sync/channel.hpp"

namespace kestrune::sync {

namespace spsc_detail {

template <class T>
struct Node {
  std::atomic<Node*> next{nullptr};
  alignas(T) unsigned char storage[sizeof(T)];

  T* value() noexcept { return std::launder(reinterpret_cast<T*>(storage)); }
};

template <class T>
class Core {
  static_assert(std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>);

 public:
  Core() {
    Node<T>* dummy = new Node<T>;
    tail_.store(dummy, std::memory_order_relaxed);
    head_ = first_ = tail_copy_ = dummy;
  }
  ~Core() {
    // Nodes up to the consumer's position are empty, those after it hold values.
    Node<T>* const consumed = tail_.load(std::memory_order_relaxed);
    bool live = false;
    for (Node<T>* n = first_; n != nullptr;) {
      Node<T>* next = n->next.load(std::memory_order_relaxed);
      if (live) n->value()->~T();
      if (n == consumed) live = true;
      delete n;
      n = next;
    }
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Producer.  False, and `value` dropped, once the receiver is gone.
  bool push(T&& value) {
    if (receiver_gone_.load(std::memory_order_acquire)) return false;
    Node<T>* n = take_node();
    ::new (static_cast<void*>(n->storage)) T(std::move(value));
    n->next.store(nullptr, std::memory_order_relaxed);
    head_->next.store(n, std::memory_order_release);
    head_ = n;
    announce();
    return true;
  }

  void close_sender() noexcept {
    closed_.store(true, std::memory_order_seq_cst);
    announce();
  }

  // Consumer.
  sync::RecvStatus try_recv(T& out) noexcept {
    if (pop(out)) return sync::RecvStatus::Ok;
    if (!closed_.load(std::memory_order_acquire)) return sync::RecvStatus::Empty;
    // Values sent before the close are still delivered.
    return pop(out) ? sync::RecvStatus::Ok : sync::RecvStatus::Closed;
  }

  sync::RecvStatus recv_until(T& out, time_util::Deadline deadline) noexcept {
    for (;;) {
      sync::RecvStatus s = try_recv(out);
      if (s != sync::RecvStatus::Empty) return s;
      // Flag first, then the count: a producer that misses the flag has
      // bumped the count before we read it, so the futex will not sleep.
      waiting_.store(true, std::memory_order_seq_cst);
      const std::uint32_t seen = published_.load(std::memory_order_seq_cst);
      s = try_recv(out);
      if (s != sync::RecvStatus::Empty) {
        waiting_.store(false, std::memory_order_relaxed);
        return s;
      }
      const bool in_time = platform::futex_wait_until(&published_, seen, deadline);
      waiting_.store(false, std::memory_order_relaxed);
      if (!in_time) {
        s = try_recv(out);
        return s == sync::RecvStatus::Empty ? sync::RecvStatus::Timeout : s;
      }
    }
  }

  void close_receiver() noexcept { receiver_gone_.store(true, std::memory_order_release); }

  bool sender_closed() const noexcept { return closed_.load(std::memory_order_acquire); }
  bool receiver_gone() const noexcept { return receiver_gone_.load(std::memory_order_acquire); }

 private:
  bool pop(T& out) noexcept {
    Node<T>* const t = tail_.load(std::memory_order_relaxed);  // written by the consumer only
    Node<T>* const n = t->next.load(std::memory_order_acquire);
    if (n == nullptr) return false;
    T* v = n->value();
    out = std::move(*v);
    v->~T();
    tail_.store(n, std::memory_order_release);  // hands t back to the producer
    return true;
  }

  // A node the consumer has passed, else a new one.
  Node<T>* take_node() {
    if (first_ == tail_copy_) tail_copy_ = tail_.load(std::memory_order_acquire);
    if (first_ != tail_copy_) {
      Node<T>* n = first_;
      first_ = n->next.load(std::memory_order_relaxed);
      return n;
    }
    return new Node<T>;
  }

  void announce() noexcept {
    published_.fetch_add(1, std::memory_order_seq_cst);
    if (waiting_.load(std::memory_order_seq_cst)) platform::futex_wake_all(&published_);
  }

  // Consumer side.
  std::atomic<Node<T>*> tail_{nullptr};  // last consumed node (empty)
  std::atomic<bool> waiting_{false};
  // Producer side.
  Node<T>* head_ = nullptr;       // last pushed node
  Node<T>* first_ = nullptr;      // oldest node, reused once the consumer has passed it
  Node<T>* tail_copy_ = nullptr;  // the consumer's position as last seen
  // Both.
  std::atomic<std::uint32_t> published_{0};  // futex word: bumped by every push and the close
  std::atomic<bool> closed_{false};
  std::atomic<bool> receiver_gone_{false};
};

}  // namespace spsc_detail

template <class T>
class SpscReceiver;

// The producing end.  Destroying it closes the channel.
template <class T>
class SpscSender {
 public:
  SpscSender() = default;
  SpscSender(SpscSender&&) noexcept = default;
  SpscSender& operator=(SpscSender&& o) noexcept {
    if (this != &o) {
      close();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  ~SpscSender() { close(); }

  // Queues the value; false (the value dropped) when the receiver is gone.
  // Allocates only when every node is in use.
  bool send(T&& value) { return core_ && core_->push(std::move(value)); }

  bool receiver_gone() const noexcept { return !core_ || core_->receiver_gone(); }

  void close() noexcept {
    if (core_) core_->close_sender();
    core_.reset();
  }

 private:
  template <class U>
  friend std::pair<SpscSender<U>, SpscReceiver<U>> make_spsc_channel();
  explicit SpscSender(std::shared_ptr<spsc_detail::Core<T>> core) noexcept : core_(std::move(core)) {}
  std::shared_ptr<spsc_detail::Core<T>> core_;
};

// The consuming end.  Destroying it makes further sends fail.
template <class T>
class SpscReceiver {
 public:
  SpscReceiver() = default;
  SpscReceiver(SpscReceiver&&) noexcept = default;
  SpscReceiver& operator=(SpscReceiver&& o) noexcept {
    if (this != &o) {
      close();
      core_ = std::move(o.core_);
    }
    return *this;
  }
  ~SpscReceiver() { close(); }

  // Ok, Empty, or Closed once the sender is gone and everything was taken.
  sync::RecvStatus try_recv(T& out) noexcept {
    return core_ ? core_->try_recv(out) : sync::RecvStatus::Closed;
  }

  // As try_recv, blocking until a value, the close or the monotonic deadline
  // (Timeout).  Callers holding the interpreter detach first.
  sync::RecvStatus recv_until(T& out, time_util::Deadline deadline) noexcept {
    return core_ ? core_->recv_until(out, deadline) : sync::RecvStatus::Closed;
  }

  bool sender_closed() const noexcept { return !core_ || core_->sender_closed(); }

  void close() noexcept {
    if (core_) core_->close_receiver();
    core_.reset();
  }

 private:
  template <class U>
  friend std::pair<SpscSender<U>, SpscReceiver<U>> make_spsc_channel();
  explicit SpscReceiver(std::shared_ptr<spsc_detail::Core<T>> core) noexcept : core_(std::move(core)) {}
  std::shared_ptr<spsc_detail::Core<T>> core_;
};

template <class T>
std::pair<SpscSender<T>, SpscReceiver<T>> make_spsc_channel() {
  auto core = std::make_shared<spsc_detail::Core<T>>();
  return {SpscSender<T>(core), SpscReceiver<T>(core)};
}

}  // namespace kestrune::sync
