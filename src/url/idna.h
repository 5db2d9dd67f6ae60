// Domain to ASCII as the URL Standard runs it: UTS #46 ToASCII, non-transitional,
// with the bidi and joiner rules, without the STD3 rules, CheckHyphens and the
// DNS length checks.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::url::detail {

// `domain` is UTF-8. Appends the ASCII form to `out`; false on failure (`out`
// may then hold part of it). An empty result is a failure too.
bool domain_to_ascii(std::string_view domain, std::string& out);

}  // namespace vantrel::url::detail
