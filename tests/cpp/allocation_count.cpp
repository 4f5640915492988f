#include "allocation_count.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local std::size_t* t_allocations = nullptr;
}  // namespace

// Not inlined: a free() seen next to the new of its block would look mismatched.
[[gnu::noinline]] void* operator new(std::size_t n) {
  if (t_allocations != nullptr) ++*t_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace kestrune::test_support {

CountAllocations::CountAllocations(std::size_t& count) : saved_(t_allocations) { t_allocations = &count; }
CountAllocations::~CountAllocations() { t_allocations = saved_; }

}  // namespace kestrune::test_support
