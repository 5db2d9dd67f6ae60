// The page's files, packed into the executable at build time: one Brotli stream
// per file of ui/, keyed by its path below ui/ with one leading "/".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace vantrel::config {

struct PackedAsset {
  std::string_view key;                // "/index.html", "/logo.png", ...
  std::span<const std::uint8_t> body;  // one complete Brotli stream
};

// A description of the table: where the constant entries lie. Copying it copies
// no body. Entries are sorted by key (byte order), which `find` relies on.
struct PackedAssets {
  std::span<const PackedAsset> entries;
  // Content-security-policy hashes of global scripts and of each page's inline
  // scripts: always empty, since the program sets no such policy.
  std::span<const std::string_view> global_script_hashes;
  std::span<const std::string_view> inline_hashes;

  // Exact, byte-for-byte key match; nullptr when the key is not in the table.
  const PackedAsset* find(std::string_view key) const;
};

// The program's own table, generated from ui/ by the build (constant data).
PackedAssets packed_assets();

}  // namespace vantrel::config
