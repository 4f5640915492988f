// epoll-based readiness polling and a cross-thread waker for I/O threads.
// Each driver's I/O thread owns one Poller; other threads reach it only
// through a Waker.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "platform/fd.hpp"
#include "platform/result.hpp"

namespace kestrune::platform {

enum class Interest : std::uint8_t {
  Readable = 1,
  Writable = 2,
  Both = 3,
};

constexpr Interest operator|(Interest a, Interest b) noexcept {
  return static_cast<Interest>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has(Interest set, Interest bit) noexcept {
  return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(bit)) != 0;
}

// One readiness report.  Registrations are level-triggered.
struct Event {
  std::uint64_t token = 0;
  std::uint32_t flags = 0;  // raw epoll bits

  bool readable() const noexcept;
  bool writable() const noexcept;
  bool error() const noexcept;
  // Peer closed (fully or its write side).
  bool hangup() const noexcept;
};

class Poller {
 public:
  static Result<Poller> create();

  Poller(Poller&&) noexcept = default;
  Poller& operator=(Poller&&) noexcept = default;

  std::error_code add(int fd, std::uint64_t token, Interest interest) noexcept;
  std::error_code modify(int fd, std::uint64_t token, Interest interest) noexcept;
  std::error_code remove(int fd) noexcept;

  // Waits for readiness and fills `events` from the front (at most 64 per
  // call); returns the count.  An empty buffer is EINVAL.  No timeout waits indefinitely; a timeout is rounded up to whole
  // milliseconds so a short wait never becomes a busy loop.  A signal
  // interruption returns 0 events.  No allocation.
  Result<std::size_t> poll(std::span<Event> events,
                           std::optional<std::chrono::nanoseconds> timeout) noexcept;

  int native_handle() const noexcept { return epfd_.get(); }

 private:
  explicit Poller(Fd epfd) noexcept : epfd_(std::move(epfd)) {}
  Fd epfd_;
};

// An eventfd registered on a poller under a token.  Any thread may wake();
// the I/O thread calls drain() when it sees the token.  Shared so the owner
// of the I/O thread can keep waking it even after the thread has ended.
class Waker {
 public:
  static Result<std::shared_ptr<Waker>> create(Poller& poller, std::uint64_t token);

  // Makes the poller report the token as readable.  A saturated counter
  // already guarantees that, so it counts as success.
  std::error_code wake() const noexcept;

  // Resets the counter so the token stops being reported.
  void drain() const noexcept;

  std::uint64_t token() const noexcept { return token_; }
  int native_handle() const noexcept { return fd_.get(); }

  explicit Waker(Fd fd, std::uint64_t token) noexcept : fd_(std::move(fd)), token_(token) {}

 private:
  Fd fd_;
  std::uint64_t token_;
};

}  // namespace kestrune::platform
