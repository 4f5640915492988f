/*
 * Wraps an epoll instance, and an eventfd that lets other threads interrupt its wait. A caller
 * registers descriptors under a token, poll() hands the tokens back with the raw epoll bits, and
 * Event decodes those bits. The waker is just another registered descriptor: wake() makes it
 * readable and drain() resets it, without which poll() would keep returning at once.
 */
#include "platform/poller.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/error.hpp"

namespace kestrune::platform {

bool Event::readable() const noexcept { return (flags & (EPOLLIN | EPOLLPRI)) != 0; }
bool Event::writable() const noexcept { return (flags & EPOLLOUT) != 0; }
// epoll reports errors and full hangups even when they were not asked for, so these can be set for
// any registration.
bool Event::error() const noexcept { return (flags & EPOLLERR) != 0; }
bool Event::hangup() const noexcept { return (flags & (EPOLLHUP | EPOLLRDHUP)) != 0; }

namespace {

// A modify replaces the whole mask, so the caller passes every interest it wants to keep, not just
// the new one.
std::error_code control(int epfd, int op, int fd, std::uint64_t token, Interest interest) noexcept {
  epoll_event ev{};
  if (has(interest, Interest::Readable)) ev.events |= EPOLLIN | EPOLLRDHUP;
  if (has(interest, Interest::Writable)) ev.events |= EPOLLOUT;
  ev.data.u64 = token;
  if (epoll_ctl(epfd, op, fd, &ev) != 0) return last_os_error();
  return {};
}

int timeout_ms(std::optional<std::chrono::nanoseconds> timeout) noexcept {
  if (!timeout) return -1;
  if (*timeout <= std::chrono::nanoseconds::zero()) return 0;
  // Rounds up, so 1 ns waits 1 ms and 1.2 ms waits 2 ms. Only a zero or negative timeout polls
  // without waiting.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*timeout).count();
  return ms >= INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// Events copied per epoll_wait call; sized for the few sockets a driver has.
constexpr std::size_t kBatch = 64;

}  // namespace

Result<Poller> Poller::create() {
  const int fd = epoll_create1(EPOLL_CLOEXEC);
  if (fd < 0) return last_os_error();
  return Poller(Fd(fd));
}

std::error_code Poller::add(int fd, std::uint64_t token, Interest interest) noexcept {
  return control(epfd_.get(), EPOLL_CTL_ADD, fd, token, interest);
}

std::error_code Poller::modify(int fd, std::uint64_t token, Interest interest) noexcept {
  return control(epfd_.get(), EPOLL_CTL_MOD, fd, token, interest);
}

std::error_code Poller::remove(int fd) noexcept {
  if (epoll_ctl(epfd_.get(), EPOLL_CTL_DEL, fd, nullptr) != 0) return last_os_error();
  return {};
}

Result<std::size_t> Poller::poll(std::span<Event> events,
                                 std::optional<std::chrono::nanoseconds> timeout) noexcept {
  // epoll_event is packed on x86-64, so it is filled into a stack buffer and
  // copied out rather than aliasing the caller's array.
  epoll_event raw[kBatch];
  // With more than 64 descriptors ready, the rest stay ready and are reported by later calls.
  // epoll_wait itself rejects a maximum of 0.
  const int max = static_cast<int>(std::min(events.size(), kBatch));
  if (max == 0) return std::error_code(EINVAL, std::system_category());
  const int n = epoll_wait(epfd_.get(), raw, max, timeout_ms(timeout));
  if (n < 0) {
    // Gives the caller an empty round, so it can recheck its own state and deadline; the wait is
    // not resumed here.
    if (errno == EINTR) return std::size_t{0};
    return last_os_error();
  }
  for (int i = 0; i < n; ++i) {
    events[static_cast<std::size_t>(i)] = Event{raw[i].data.u64, raw[i].events};
  }
  return static_cast<std::size_t>(n);
}

Result<std::shared_ptr<Waker>> Waker::create(Poller& poller, std::uint64_t token) {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) return last_os_error();
  // Takes ownership before add(), so a failed registration closes the eventfd.
  Fd owned(fd);
  if (auto ec = poller.add(fd, token, Interest::Readable)) return ec;
  return std::make_shared<Waker>(std::move(owned), token);
}

std::error_code Waker::wake() const noexcept {
  const std::uint64_t one = 1;
  for (;;) {
    if (::write(fd_.get(), &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return {};
    if (errno == EINTR) continue;
    // The write would overflow the counter, so it is already non-zero and the wake-up is pending.
    if (errno == EAGAIN) return {};
    return last_os_error();
  }
}

void Waker::drain() const noexcept {
  // One read resets an eventfd counter; loop only for EINTR.
  std::uint64_t value = 0;
  // Three wakes before a drain add up to 3, and one read takes them all. With nothing pending the
  // non-blocking read fails with EAGAIN, which ends the loop.
  while (::read(fd_.get(), &value, sizeof value) < 0 && errno == EINTR) {
  }
}

}  // namespace kestrune::platform
