// Answers the web view's requests for the app-local origin from the packed
// assets. No GTK here: the shell's URI-scheme handler calls it and turns the
// answer into a response; it is safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/packed_assets.h"

namespace vantrel::config {

struct AssetAnswer {
  int status = 200;                // 200, or 500 when not even the start page is there
  std::string content_type;        // e.g. "text/html", "image/png"; "text/plain" for 500
  std::vector<std::uint8_t> body;  // unpacked bytes, owned by this answer
};

// `request_path` is the path of the request URI as sent (still percent-encoded,
// without query or fragment), e.g. "/", "/logo.png", "/sub/".
// Every path is answered: one that is not in the table gets the start page.
AssetAnswer answer_asset_request(const PackedAssets& assets, std::string_view request_path);

// --- the steps, exposed for tests ------------------------------------------

// Brotli-unpacks one stream into a buffer first sized to the packed length and
// grown as needed. Empty when the stream is damaged, truncated or followed by
// stray bytes.
std::optional<std::vector<std::uint8_t>> unpack_brotli(std::span<const std::uint8_t> packed);

// Percent-decodes (a "%" not followed by two hex digits stays as it is) and
// replaces byte sequences that are not valid UTF-8 with U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Replaces each maximal invalid UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The table key of a path: parts split at "/" or "\" (runs count as one),
// joined by "/", with one "/" in front.
std::string asset_key(std::string_view path);

// Content type from the leading bytes, unless `path` ends with ".svg"; then,
// or when the bytes tell nothing, from the path's last extension.
std::string asset_content_type(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace vantrel::config
