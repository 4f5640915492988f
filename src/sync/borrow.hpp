// The per-object borrow counter of mutable Python-visible values.
#pragma once

#include <atomic>
#include <cstdint>

namespace kestrune {

// 0 free, n > 0 shared borrows, -1 one exclusive borrow.  Conflicts fail at
// once; nobody waits.
struct BorrowFlag {
  std::atomic<std::int64_t> count{0};

  bool try_shared() noexcept {
    std::int64_t n = count.load(std::memory_order_relaxed);
    do {
      if (n < 0) return false;
    } while (!count.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed));
    return true;
  }
  void release_shared() noexcept { count.fetch_sub(1, std::memory_order_release); }
  bool try_exclusive() noexcept {
    std::int64_t zero = 0;
    return count.compare_exchange_strong(zero, -1, std::memory_order_acquire, std::memory_order_relaxed);
  }
  void release_exclusive() noexcept { count.store(0, std::memory_order_release); }
};

}  // namespace kestrune
