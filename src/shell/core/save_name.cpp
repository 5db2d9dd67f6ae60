#include "shell/core/save_name.h"

#include <algorithm>

namespace vantrel::shell {
namespace {

// Longer "extensions" are rather the end of a name with a dot in it.
constexpr std::size_t kMaxExtension = 16;

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `max_bytes` bytes of `text` or fewer, ending on a character boundary.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && continuation_byte(text[end])) --end;
  return text.substr(0, end);
}

}  // namespace

std::string single_file_name(std::string_view name, std::string_view fallback) {
  if (name.empty() || name == "." || name == "..") return std::string(fallback);
  std::string out(name);
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes) {
  std::size_t dot = name.rfind('.');
  std::string_view stem = name;
  std::string_view extension;
  if (dot != std::string_view::npos && name.size() - dot <= kMaxExtension) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  std::string number;
  if (n > 0) number = (stem.empty() ? "(" : " (") + std::to_string(n) + ")";
  // A folder that holds only very short names keeps what fits of the whole.
  if (extension.size() + number.size() >= max_bytes) {
    stem = name;
    extension = {};
  }
  std::size_t room = max_bytes > number.size() + extension.size() ? max_bytes - number.size() - extension.size() : 0;
  std::string out(utf8_prefix(stem, room));
  out += number;
  out += extension;
  return std::string(utf8_prefix(out, max_bytes));
}

}  // namespace vantrel::shell
