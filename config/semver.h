// Semantic Versioning 2.0.0 versions: MAJOR.MINOR.PATCH[-PRE][+BUILD].
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers after "-"
  std::vector<std::string> build;        // dot-separated identifiers after "+"

  bool operator==(const SemVer&) const = default;
};

// Strict grammar: numeric parts are digits only, no leading zero unless the part
// is "0", each fits in 64 bits; identifiers are non-empty runs of [0-9A-Za-z-];
// a numeric pre-release identifier has no leading zero (build identifiers may).
// No surrounding spaces, no "v" prefix. Gives the reason when the text is none.
std::expected<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace vantrel::config
