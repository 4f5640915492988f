// Counts the allocations of one thread while a test asks for it.  The
// program's operator new and delete are replaced once, in allocation_count.cpp.
#pragma once

#include <cstddef>

namespace kestrune::test_support {

// While alive, each operator new on the constructing thread adds one to `count`.
class CountAllocations {
 public:
  explicit CountAllocations(std::size_t& count);
  ~CountAllocations();
  CountAllocations(const CountAllocations&) = delete;
  CountAllocations& operator=(const CountAllocations&) = delete;

 private:
  std::size_t* saved_;
};

}  // namespace kestrune::test_support
