// Counts every byte the process has taken from malloc and its relatives, to hold the
// decoders (and the libraries under them) to their allocation limit. Linking
// heap_counter.cpp replaces the C allocator's entry points for the whole test program.
#pragma once

#include <cstdint>

namespace vantrel::compress::test {

// The largest number of bytes held at once, beyond what was held when it started.
class HeapPeak {
 public:
  HeapPeak();
  std::int64_t bytes() const;

 private:
  std::int64_t base_;
};

}  // namespace vantrel::compress::test
