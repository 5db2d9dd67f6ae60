// Inputs for the differential run: the hand-picked data files and a seeded
// generator that splices URL-ish pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::url::testing {

struct UrlCase {
  std::string input;
  std::optional<std::string> base;
  std::string why;  // known differences only
};

// JSON lines: [input], [input, base] or [input, base or null, why]; empty lines
// and lines starting with "#" are skipped. Throws std::runtime_error on a bad line.
std::vector<UrlCase> load_cases(const std::string& path);

std::vector<UrlCase> generated_cases(std::uint32_t seed, std::size_t count);

// A JSON string of `s`'s bytes as they are (so broken UTF-8 reaches the reader).
std::string json_quote(const std::string& s);

}  // namespace vantrel::url::testing
