// SipHash-1-3, the keyed 64-bit hash behind the multipart boundaries.
#pragma once

#include <cstdint>
#include <span>

namespace vantrel::relay {

struct SipKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// One compression round per 8-byte block, three finalisation rounds.
std::uint64_t siphash13(SipKey key, std::span<const std::uint8_t> message);

// Hashes of a counter under one key: the counter is raised by one before
// each number, so the first number hashes 1 (as 8 little-endian bytes).
class KeyedSequence {
 public:
  explicit KeyedSequence(SipKey key) : key_(key) {}
  std::uint64_t next();

 private:
  SipKey key_;
  std::uint64_t counter_ = 0;
};

// The next number of this thread's sequence: the hash of a per-thread counter
// (raised by one before each number, so the first hashes 1) under a key drawn
// once per thread from the system's random source.
std::uint64_t next_thread_random();

}  // namespace vantrel::relay
