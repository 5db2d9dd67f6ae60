// The media type of the upload's form part.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::relay {

// "type/subtype" (each a run of token characters) with optional parameters
// ";name=value", the value a token or a quoted string; no white space outside
// quoted strings. Gives the text with type and subtype in lower case and the
// parameters as written, or nothing when the text is no media type.
std::optional<std::string> parse_media_type(std::string_view text);

}  // namespace vantrel::relay
