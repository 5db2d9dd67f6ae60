// Wraps glibc's allocator: each block counts with the size malloc_usable_size gives it, so
// that taking and giving back always match, whoever calls.
#include "heap_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// glibc's own allocator, under the names it exports for programs that wrap it.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void* taken(void* p) {
  if (p == nullptr) return p;
  const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t now = g_live.fetch_add(size, std::memory_order_relaxed) + size;
  std::int64_t peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}

void given_back(void* p) {
  if (p != nullptr) g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) { return taken(__libc_malloc(size)); }
void* calloc(std::size_t n, std::size_t size) { return taken(__libc_calloc(n, size)); }
void free(void* p) {
  given_back(p);
  __libc_free(p);
}
void* realloc(void* p, std::size_t size) {
  const auto old = static_cast<std::int64_t>(p != nullptr ? malloc_usable_size(p) : 0);
  void* q = __libc_realloc(p, size);
  if (q == nullptr) {
    if (size == 0) g_live.fetch_sub(old, std::memory_order_relaxed);  // glibc freed p
    return q;                                                         // otherwise p, if any, is still held
  }
  g_live.fetch_sub(old, std::memory_order_relaxed);
  return taken(q);
}
void* memalign(std::size_t alignment, std::size_t size) { return taken(__libc_memalign(alignment, size)); }
void* aligned_alloc(std::size_t alignment, std::size_t size) { return taken(__libc_memalign(alignment, size)); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *out = taken(p);
  return 0;
}

}  // extern "C"

namespace vantrel::compress::test {

HeapPeak::HeapPeak() : base_(g_live.load()) { g_peak.store(base_); }

std::int64_t HeapPeak::bytes() const { return g_peak.load() - base_; }

}  // namespace vantrel::compress::test
