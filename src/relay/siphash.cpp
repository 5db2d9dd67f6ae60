/*
 * Computes SipHash-1-3 and builds a per-thread stream of 64-bit numbers on it. Each thread keys
 * its own KeyedSequence once from getrandom, or from std::random_device when that fails, and each
 * number is the hash of the next counter value. State holds the four words that round and compress
 * mix, and load_le reads the message's blocks little-endian.
 */
#include "relay/siphash.h"

#include <sys/random.h>

#include <array>
#include <bit>
#include <cerrno>
#include <random>

namespace vantrel::relay {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
  std::uint64_t m = 0;
  for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
  return m;
}

SipKey random_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  if (got < bytes.size()) {
    // No getrandom (an old kernel): the library's own source.
    std::random_device device;
    for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
  }
  return {load_le(bytes.data(), 8), load_le(bytes.data() + 8, 8)};
}

}  // namespace

std::uint64_t siphash13(SipKey key, std::span<const std::uint8_t> message) {
  State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL, key.k0 ^ 0x6c7967656e657261ULL,
          key.k1 ^ 0x7465646279746573ULL};
  const std::size_t whole = message.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(load_le(message.data() + i, 8));
  // The final block holds the length's low byte in its top byte, with the 0 to 7 leftover bytes
  // below it; for example, an 11-byte message gives 11 << 56 combined with bytes 8 to 10.
  const std::uint64_t last =
      (std::uint64_t{message.size() & 0xff} << 56) | load_le(message.data() + whole, message.size() - whole);
  s.compress(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t KeyedSequence::next() {
  ++counter_;
  std::array<std::uint8_t, 8> message{};
  // The counter as 8 little-endian bytes, so counter 1 becomes 01 00 00 00 00 00 00 00.
  for (std::size_t i = 0; i < 8; ++i) message[i] = static_cast<std::uint8_t>(counter_ >> (8 * i));
  return siphash13(key_, message);
}

std::uint64_t next_thread_random() {
  thread_local KeyedSequence sequence(random_key());
  return sequence.next();
}

}  // namespace vantrel::relay
