// UTF-8 checking shared by the page server, the JSON writer, the URL parser
// and the relay: where ill-formed input is not refused, each maximal
// ill-formed subpart becomes one U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::text {

inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the sequence starting at `i` when it is well formed (`valid`
// set), else the length of its maximal well-formed beginning (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t i, bool& valid);

// Whether `s` is well-formed UTF-8 throughout.
bool is_valid_utf8(std::string_view s);

// `s` with every ill-formed subpart replaced by U+FFFD.
std::string utf8_lossy(std::string_view s);

}  // namespace vantrel::text
