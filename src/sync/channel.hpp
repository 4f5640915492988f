// Multi-producer single-consumer queue between caller threads and a driver's
// I/O thread.  The lock covers only the push or pop itself; the consumer is
// signalled only when it is actually blocked.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <utility>

#include "base/time_util.hpp"

namespace kestrune::sync {

enum class SendStatus : std::uint8_t { Ok, Full, Closed };
enum class RecvStatus : std::uint8_t { Ok, Empty, Timeout, Closed };

template <class T>
class Channel {
 public:
  // Unbounded.
  Channel() = default;
  // Holds at most `capacity` items (at least 1).
  explicit Channel(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Queues the item unless the channel is full or closed; on failure `item`
  // is left untouched so the caller still has it.
  SendStatus try_send(T&& item) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_) return SendStatus::Closed;
      if (items_.size() >= capacity_) return SendStatus::Full;
      items_.push_back(std::move(item));
      if (!receiver_waiting_) return SendStatus::Ok;
    }
    cv_.notify_one();
    return SendStatus::Ok;
  }

  SendStatus try_send(const T& item) {
    T copy(item);
    return try_send(std::move(copy));
  }

  // Ok (item moved into `out`), Empty, or Closed once closed and drained.
  RecvStatus try_recv(T& out) {
    std::lock_guard<std::mutex> lock(mu_);
    return pop_locked(out, RecvStatus::Empty);
  }

  // Blocks until an item arrives, the channel is closed and drained
  // (Closed), or the monotonic deadline passes (Timeout).
  RecvStatus recv_until(T& out, time_util::Deadline deadline) {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      const RecvStatus s = pop_locked(out, RecvStatus::Empty);
      if (s != RecvStatus::Empty) return s;
      if (time_util::MonoClock::now() >= deadline) return RecvStatus::Timeout;
      receiver_waiting_ = true;
      if (deadline == time_util::Deadline::max()) {
        cv_.wait(lock);
      } else {
        cv_.wait_until(lock, deadline);
      }
      receiver_waiting_ = false;
    }
  }

  RecvStatus recv(T& out) { return recv_until(out, time_util::Deadline::max()); }

  // Further sends fail; items already queued can still be received.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (closed_) return;
      closed_ = true;
      if (!receiver_waiting_) return;
    }
    cv_.notify_one();
  }

  bool is_closed() const {
    std::lock_guard<std::mutex> lock(mu_);
    return closed_;
  }

  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mu_);
    return items_.size();
  }

  std::size_t capacity() const noexcept { return capacity_; }

 private:
  RecvStatus pop_locked(T& out, RecvStatus when_empty) {
    if (items_.empty()) return closed_ ? RecvStatus::Closed : when_empty;
    out = std::move(items_.front());
    items_.pop_front();
    return RecvStatus::Ok;
  }

  const std::size_t capacity_ = std::numeric_limits<std::size_t>::max();
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<T> items_;
  bool closed_ = false;
  bool receiver_waiting_ = false;  // single consumer, so one flag suffices
};

}  // namespace kestrune::sync
