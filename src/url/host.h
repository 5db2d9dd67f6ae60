// The URL Standard's host parser and serializer in one step.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace vantrel::url::detail {

// Parses `input` (UTF-8, as it stands in the URL) as the host of a special URL
// (domain or IP address) or, when `special` is false, of any other URL (opaque
// host or IPv6), and appends its serialization to `out`. None on failure;
// `out` may then hold part of it. HostKind::Empty only for an empty opaque host.
std::optional<HostKind> parse_host(std::string_view input, bool special, std::string& out);

}  // namespace vantrel::url::detail
