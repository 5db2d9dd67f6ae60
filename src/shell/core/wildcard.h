// The wildcard patterns of window labels, web-view labels and page addresses
// in the permission tables.
#pragma once

#include <string_view>

namespace vantrel::shell {

// `*` stands for any run of characters, the empty run included; every other
// character stands for itself, byte for byte and case-sensitively.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace vantrel::shell
