// The method of a fetch, given by the page in any letter case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::relay {

// `text` upper-cased as Unicode does it, as far as that can give a method:
// ASCII letters, and the few other characters whose upper case is all ASCII
// ("ß" → "SS", "ı" → "I", "ſ" → "S", the ligatures U+FB00 to U+FB06). Every
// other byte is kept, and as none is a token character it makes the method
// invalid.
std::string uppercase_for_method(std::string_view text);

// The upper-cased method when it is one: not empty and made of token
// characters only (the nine standard methods are such names too).
std::optional<std::string> parse_method(std::string_view text);

}  // namespace vantrel::relay
