#include "base/allocation.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vantrel::base {

void allocation_failed(std::size_t size) {
  // No allocation here: the heap is what failed.
  char line[96];
  int n = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", size);
  if (n > 0) (void)!write(STDERR_FILENO, line, static_cast<std::size_t>(n));
  std::abort();
}

}  // namespace vantrel::base
