// The public root certificates that server certificates are checked
// against, compiled in at build time from Debian's ca-certificates bundle.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel::relay {

// PEM text, certificates back to back.
std::string_view compiled_root_certificates();

// How many certificates that text holds.
std::size_t compiled_root_certificate_count();

}  // namespace vantrel::relay
