// Thin wrappers over the Linux futex call for blocking on a 32-bit atomic
// word.  Correctness never depends on them: callers re-check the word in a
// loop, so spurious returns are harmless.
#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/time_util.hpp"

namespace kestrune::platform {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

// Sleeps while `*word == expected`, until woken or `deadline` passes.
// Returns false once the deadline has passed, true otherwise (woken, value
// changed, interrupted or spurious).
inline bool futex_wait_until(const std::atomic<std::uint32_t>* word, std::uint32_t expected,
                             time_util::Deadline deadline) noexcept {
  timespec rel{};
  timespec* rel_ptr = nullptr;
  if (deadline != time_util::Deadline::max()) {
    const auto left = time_util::remaining(deadline);
    if (left <= std::chrono::nanoseconds::zero()) return false;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(left);
    rel.tv_sec = static_cast<time_t>(secs.count());
    rel.tv_nsec = static_cast<long>((left - secs).count());
    rel_ptr = &rel;
  }
  // Private futex: the word is never shared across processes.  errno is
  // put back so a wait never disturbs the caller's error reporting.
  const int saved = errno;
  const long rc = syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, rel_ptr, nullptr, 0);
  const bool timed_out = rc != 0 && errno == ETIMEDOUT;
  errno = saved;
  return !timed_out;
}

inline void futex_wake_all(const std::atomic<std::uint32_t>* word) noexcept {
  const int saved = errno;
  syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
  errno = saved;
}

inline void futex_wake_one(const std::atomic<std::uint32_t>* word) noexcept {
  const int saved = errno;
  syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  errno = saved;
}

}  // namespace kestrune::platform
