/*
 * Answers requests for the packed front-end assets. answer_asset_request percent-decodes the
 * request path and tries a short list of candidate names, normalizing each with asset_key before
 * looking it up in PackedAssets. The first entry whose body Brotli-decompresses is served, and
 * HTML bodies are also passed through utf8_lossy. The content type comes from asset_content_type,
 * which prefers a sniff of the leading bytes and falls back to the file extension. The helpers
 * keep no state between calls.
 */
#include "config/asset_protocol.h"

#include <brotli/decode.h>

#include <array>
#include <cstring>
#include <memory>

#include "text/utf8.h"

namespace vantrel::config {
namespace {

// -1 marks a character that is not a hex digit, and callers test both digits before combining
// them.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Case folding is ASCII-only and applies to both sides, so <html matches <HTML; bytes above 0x7F
// are compared as they are.
bool starts_with_nocase(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view pattern) {
  if (bytes.size() - at < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (ascii_lower(static_cast<char>(bytes[at + i])) != ascii_lower(pattern[i])) return false;
  }
  return true;
}

bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view pattern) {
  return bytes.size() >= at + pattern.size() && std::memcmp(bytes.data() + at, pattern.data(), pattern.size()) == 0;
}

// What the leading bytes say, or empty when they say nothing useful.
std::string_view sniff(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  // Each signature is checked at offset 0, except WebP, whose tag sits at offset 8 after the RIFF
  // tag and its four-byte size field.
  if (starts_with_bytes(b, 0, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (starts_with_bytes(b, 0, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (starts_with_bytes(b, 0, "GIF87a"sv) || starts_with_bytes(b, 0, "GIF89a"sv)) return "image/gif";
  if (starts_with_bytes(b, 0, "RIFF"sv) && starts_with_bytes(b, 8, "WEBP"sv)) return "image/webp";
  if (starts_with_bytes(b, 0, "\x00\x00\x01\x00"sv)) return "image/x-icon";
  if (starts_with_bytes(b, 0, "%PDF-"sv)) return "application/pdf";
  if (starts_with_bytes(b, 0, "\0asm"sv)) return "application/wasm";
  if (starts_with_bytes(b, 0, "wOFF"sv)) return "font/woff";
  if (starts_with_bytes(b, 0, "wOF2"sv)) return "font/woff2";

  // Markup at the start of a page: an HTML tag or comment after optional white
  // space, followed by a space or ">".
  std::size_t i = 0;
  while (i < b.size() && (b[i] == 0x09 || b[i] == 0x0A || b[i] == 0x0C || b[i] == 0x0D || b[i] == 0x20)) ++i;
  // Tags are matched without regard to case after the skipped white space and must be followed by
  // a space or '>'. So <BR> and <p class count, but <Pre does not, and neither does a body that
  // ends right after <html.
  static constexpr std::array<std::string_view, 17> kHtmlStarts = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  for (std::string_view tag : kHtmlStarts) {
    if (starts_with_nocase(b, i, tag) && i + tag.size() < b.size()) {
      std::uint8_t next = b[i + tag.size()];
      if (next == 0x20 || next == 0x3E) return "text/html";
    }
  }
  // An empty result makes asset_content_type fall back to the extension.
  return {};
}

std::string_view type_from_extension(std::string_view path) {
  std::size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  // A name with no dot, or with only a leading one as in .env, gets the generic binary type. For
  // dir.d/file only file is examined, since the name starts after the last separator.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext;
  // The extension is lowercased, so PHOTO.JPG maps to image/jpeg.
  for (char c : name.substr(dot + 1)) ext.push_back(ascii_lower(c));

  struct Known {
    std::string_view ext, type;
  };
  static constexpr Known kKnown[] = {
      {"html", "text/html"},      {"htm", "text/html"},
      {"js", "text/javascript"},  {"mjs", "text/javascript"},
      {"css", "text/css"},        {"json", "application/json"},
      {"svg", "image/svg+xml"},   {"png", "image/png"},
      {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},       {"webp", "image/webp"},
      {"avif", "image/avif"},     {"ico", "image/vnd.microsoft.icon"},
      {"txt", "text/plain"},      {"csv", "text/csv"},
      {"xml", "application/xml"}, {"wasm", "application/wasm"},
      {"pdf", "application/pdf"}, {"woff", "font/woff"},
      {"woff2", "font/woff2"},    {"ttf", "font/ttf"},
      {"otf", "font/otf"},        {"mp4", "video/mp4"},
      {"webm", "video/webm"},     {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
  };
  for (const Known& k : kKnown) {
    if (k.ext == ext) return k.type;
  }
  // An extension missing from the table, such as .md, is labeled text/html.
  return "text/html";
}

}  // namespace

std::string utf8_lossy(std::string_view s) { return text::utf8_lossy(s); }

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' is decoded only when two hex digits follow it: a%41 becomes aA, while a%4 and %zz are
    // kept as they are.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Decoded bytes such as %FF need not form valid UTF-8, so they go through utf8_lossy before
  // being used as a path.
  return utf8_lossy(bytes);
}

// The path is split on both '/' and '\', empty segments are dropped, and the rest are joined with
// single slashes. So css//app.css and \css\app.css both give /css/app.css, and an empty or
// all-separator path gives /.
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && (path[i] == '/' || path[i] == '\\')) ++i;
    std::size_t start = i;
    while (i < path.size() && path[i] != '/' && path[i] != '\\') ++i;
    if (i > start) {
      key.push_back('/');
      key.append(path.substr(start, i - start));
    }
  }
  if (key.empty()) key = "/";
  return key;
}

std::string asset_content_type(std::string_view path, std::span<const std::uint8_t> body) {
  // SVG skips sniffing because its text can begin with <!--, which would sniff as text/html; the
  // extension gives image/svg+xml instead.
  if (!ends_with(path, ".svg")) {
    std::string_view sniffed = sniff(body);
    if (!sniffed.empty()) return std::string(sniffed);
  }
  return std::string(type_from_extension(path));
}

std::optional<std::vector<std::uint8_t>> unpack_brotli(std::span<const std::uint8_t> packed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> dec(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!dec) return std::nullopt;

  // The buffer starts at the packed size, but at least one byte, and doubles whenever the decoder
  // asks for more room. For example, 10 KiB expanding to 35 KiB grows 10, 20, 40 KiB and is then
  // trimmed to 35.
  std::vector<std::uint8_t> out(packed.size() > 0 ? packed.size() : 1);
  std::size_t avail_in = packed.size();
  const std::uint8_t* next_in = packed.data();
  std::size_t written = 0;
  for (;;) {
    std::size_t avail_out = out.size() - written;
    std::uint8_t* next_out = out.data() + written;
    BrotliDecoderResult r =
        BrotliDecoderDecompressStream(dec.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // written is recomputed from next_out because resize may move the buffer; both pointers are
    // rebuilt from written on each pass.
    written = static_cast<std::size_t>(next_out - out.data());
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      if (avail_in != 0) return std::nullopt;  // stray bytes after the stream
      out.resize(written);
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      out.resize(out.size() * 2);
      continue;
    }
    // Damaged, or the input ended before the stream did.
    return std::nullopt;
  }
}

AssetAnswer answer_asset_request(const PackedAssets& assets, std::string_view request_path) {
  std::string_view raw = request_path;
  // Only one trailing '/' is removed, so /docs/ is looked up as docs.
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);

  std::string path = percent_decode_lossy(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // Candidates are tried in order and the first usable one wins: /about/ yields keys /about,
  // /about.html, /about/index.html and finally /index.html, so an unknown path gets the index page
  // when that exists.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    const std::string key = asset_key(candidate);
    const PackedAsset* entry = assets.find(key);
    if (entry == nullptr) continue;
    std::optional<std::vector<std::uint8_t>> body = unpack_brotli(entry->body);
    if (!body) continue;  // a damaged body counts as missing

    AssetAnswer answer;
    if (ends_with(key, ".html")) {
      // The decompressed HTML is replaced by its utf8_lossy form before being stored as the body.
      std::string text = utf8_lossy(std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
      body->assign(text.begin(), text.end());
    }
    answer.status = 200;
    // The type comes from the requested path, not the matched key. So about served from
    // /about.html gets text/html only if sniffing finds markup; otherwise it gets octet-stream,
    // since about has no extension.
    answer.content_type = asset_content_type(path, *body);
    answer.body = std::move(*body);
    return answer;
  }

  AssetAnswer missing;
  // When no candidate is found or decompresses, the answer is status 500 with a plain-text message
  // naming the decoded path.
  missing.status = 500;
  missing.content_type = "text/plain";
  const std::string text = "asset not found: " + path;
  missing.body.assign(text.begin(), text.end());
  return missing;
}

}  // namespace vantrel::config
