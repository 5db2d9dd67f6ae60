// UTF-8 checking shared by the page server and the JSON writer: invalid input
// is never refused, each maximal ill-formed subpart becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::text {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the sequence starting at `i` when it is well formed (`valid`
// set), else the length of its maximal well-formed beginning (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, bool& valid);

// `s` with every ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

}  // namespace vantrel::text
