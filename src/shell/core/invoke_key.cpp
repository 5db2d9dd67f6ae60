/*
 * Fills 16 bytes from getrandom, reading again after a signal interrupts it or when it returns
 * fewer bytes, and panics on any other failure. Each byte then becomes two hex digits, high nibble
 * first: 0xA7 gives "a7".
 */
#include "shell/core/invoke_key.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "base/panic.h"

namespace vantrel::shell {

std::string make_invoke_key() {
  std::uint8_t raw[16];
  std::size_t got = 0;
  while (got < sizeof raw) {
    ssize_t n = getrandom(raw + got, sizeof raw - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      base::panic(std::string("failed to read the system random source: ") + std::strerror(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(32);
  for (std::uint8_t b : raw) {
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

}  // namespace vantrel::shell
