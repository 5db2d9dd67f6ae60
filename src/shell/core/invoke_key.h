// The per-run invoke key: every command call from the page carries it.
#pragma once

#include <string>

namespace vantrel::shell {

// 16 bytes of the system's random source, as 32 lower-case hex digits.
std::string make_invoke_key();

}  // namespace vantrel::shell
