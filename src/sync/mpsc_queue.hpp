// An unbounded multi-producer single-consumer queue of intrusive nodes, for
// requests posted to a driver's I/O thread.  The queued object is its own
// node, so a push allocates nothing, takes no lock and never blocks: one
// atomic exchange links it.  Only the consumer pops; close() makes later
// pushes fail and waits out the ones already under way, so nothing can be
// pushed after the consumer's last drain.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "sync/channel.hpp"

namespace kestrune::sync {

// The link an object needs to travel through an MpscQueue.
struct MpscNode {
  std::atomic<MpscNode*> mpsc_next{nullptr};
};

// T is an owning handle (default constructible, movable) to an object that
// derives from MpscNode, with
//   static MpscNode* into_node(T&&) noexcept;  // the queue takes the object over
//   static T from_node(MpscNode*) noexcept;    // and hands it back
// The surface is sync::Channel's for the calls an I/O link makes, so a
// request type can name this queue as its link queue.
template <class T>
class MpscQueue {
 public:
  MpscQueue() noexcept : head_(&stub_), tail_(&stub_) {}
  MpscQueue(const MpscQueue&) = delete;
  MpscQueue& operator=(const MpscQueue&) = delete;

  // Nobody pushes any more: what is left is handed back and dropped.
  ~MpscQueue() {
    T item;
    while (try_recv(item) == sync::RecvStatus::Ok) item = T{};
  }

  // Any thread.  Closed: `item` is left with the caller.
  sync::SendStatus try_send(T&& item) noexcept {
    if (users_.fetch_add(kUser, std::memory_order_acquire) & kClosed) {
      users_.fetch_sub(kUser, std::memory_order_release);
      return sync::SendStatus::Closed;
    }
    push(T::into_node(std::move(item)));
    users_.fetch_sub(kUser, std::memory_order_release);
    return sync::SendStatus::Ok;
  }

  // Consumer only.  Empty also while a push that came first is still half
  // done; that pusher's own post follows, so the item is seen then.
  sync::RecvStatus try_recv(T& out) noexcept {
    MpscNode* n = pop();
    if (n == nullptr) {
      // Closed with no push under way: nothing can be half linked.
      return users_.load(std::memory_order_acquire) == kClosed ? sync::RecvStatus::Closed
                                                                : sync::RecvStatus::Empty;
    }
    out = T::from_node(n);
    return sync::RecvStatus::Ok;
  }

  // Any thread, once.  Returns when every push that got in before it has
  // linked its node, so a drain after it sees them all.
  void close() noexcept {
    users_.fetch_or(kClosed, std::memory_order_acq_rel);
    while (users_.load(std::memory_order_acquire) != kClosed) std::this_thread::yield();
  }

  bool is_closed() const noexcept { return (users_.load(std::memory_order_acquire) & kClosed) != 0; }

 private:
  static constexpr std::uint64_t kClosed = 1;
  static constexpr std::uint64_t kUser = 2;

  void push(MpscNode* n) noexcept {
    n->mpsc_next.store(nullptr, std::memory_order_relaxed);
    MpscNode* prev = head_.exchange(n, std::memory_order_acq_rel);
    prev->mpsc_next.store(n, std::memory_order_release);
  }

  // Vyukov's intrusive queue: tail_ is the consumer's, the stub keeps the
  // list non-empty so producers never touch tail_.
  MpscNode* pop() noexcept {
    MpscNode* tail = tail_;
    MpscNode* next = tail->mpsc_next.load(std::memory_order_acquire);
    if (tail == &stub_) {
      if (next == nullptr) return nullptr;
      tail_ = next;
      tail = next;
      next = next->mpsc_next.load(std::memory_order_acquire);
    }
    if (next != nullptr) {
      tail_ = next;
      return tail;
    }
    if (tail != head_.load(std::memory_order_acquire)) return nullptr;  // a push is half done
    push(&stub_);
    next = tail->mpsc_next.load(std::memory_order_acquire);
    if (next == nullptr) return nullptr;
    tail_ = next;
    return tail;
  }

  alignas(64) std::atomic<MpscNode*> head_;
  alignas(64) std::atomic<std::uint64_t> users_{0};  // kUser per push under way, plus kClosed
  alignas(64) MpscNode* tail_;
  MpscNode stub_;
};

}  // namespace kestrune::sync
