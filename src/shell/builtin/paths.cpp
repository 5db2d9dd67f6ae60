/*
 * Implements the lexical path helpers declared beside it. normalize_path splits on '/' and
 * rebuilds the path from a stack of kept segments. join_paths and resolve_paths first build one
 * string from their segments and then pass it through normalize_path. path_dirname and
 * path_basename strip trailing separators and cut at the last '/', and path_extname works on what
 * path_basename returns.
 */
#include "shell/builtin/paths.h"

#include <vector>

namespace vantrel::shell::builtin {
namespace {

// Keeps one character when the path is all separators, so "///" gives "/" rather than the empty
// string, while "a//" gives "a".
std::string_view without_trailing_separators(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool path_is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string normalize_path(std::string_view path) {
  const bool absolute = path_is_absolute(path);
  std::vector<std::string_view> kept;
  std::size_t at = 0;
  // The loop runs while at <= size so that the final segment is still read when there is no
  // trailing '/'. For "a/b" it yields "a" then "b", and a trailing '/' yields an empty segment
  // that is skipped.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    std::string_view segment = path.substr(at, end - at);
    at = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." cancels only a real segment; after a kept ".." (only possible on a relative path)
      // it stacks, so "../../a" keeps both.
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
        continue;
      }
      // On an absolute path a ".." at the root is dropped, so "/../a" gives "/a"; on a relative
      // path it falls through and is kept.
      if (absolute) continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  // Only a relative path with nothing kept ends up empty, for example "a/.." or "", because the
  // root always keeps its "/".
  if (out.empty()) out = ".";
  return out;
}

std::string join_paths(std::span<const std::string> segments) {
  std::string joined;
  for (const std::string& segment : segments) {
    if (segment.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += segment;
  }
  // Normalising afterwards collapses the separators inside segments: {"a/", "/b"} joins to "a///b"
  // and gives "a/b". A later absolute segment does not restart here, so {"a", "/b"} also gives
  // "a/b".
  return normalize_path(joined);
}

std::string resolve_paths(std::span<const std::string> segments, std::string_view cwd) {
  std::string resolved;
  // Walks from the last segment backwards, prefixing each one, and stops once the text starts with
  // '/'. For {"/x", "y", "/z", "w"} it builds "w", then "/z/w", and stops there.
  for (auto it = segments.rbegin(); it != segments.rend() && !path_is_absolute(resolved); ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : std::string(*it).append("/").append(resolved);
  }
  // Still relative after every segment, so the result goes under cwd; with no segments at all it
  // is cwd itself.
  if (!path_is_absolute(resolved)) resolved = std::string(cwd) + (resolved.empty() ? "" : "/" + resolved);
  std::string normal = normalize_path(resolved);
  // A relative cwd still yields an absolute answer: "a/b" normalises to "a/b" and is returned as
  // "/a/b".
  return path_is_absolute(normal) ? normal : "/" + normal;
}

std::string path_dirname(std::string_view path) {
  path = without_trailing_separators(path);
  const std::size_t slash = path.rfind('/');
  // No separator is left, so "a" and "a/" both have the dirname ".".
  if (slash == std::string_view::npos) return ".";
  std::string_view head = without_trailing_separators(path.substr(0, slash));
  // head is empty for "/a" and for "/", and is "/" for "//a"; all of these give the root.
  if (head.empty() || head == "/") return "/";
  return std::string(head);
}

std::string path_basename(std::string_view path, std::optional<std::string_view> suffix) {
  path = without_trailing_separators(path);
  // Only a path made wholly of separators reduces to "/", and its basename is empty.
  if (path == "/") return "";
  const std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // The base must be strictly longer than the suffix, so "a.txt" with ".txt" gives "a" but ".txt"
  // with ".txt" stays ".txt".
  if (suffix && !suffix->empty() && base.size() > suffix->size() && base.ends_with(*suffix))
    base.remove_suffix(suffix->size());
  return std::string(base);
}

std::string path_extname(std::string_view path) {
  const std::string base = path_basename(path);
  // Without this check, ".." would report "." from its second dot.
  if (base == "..") return "";
  const std::size_t dot = base.rfind('.');
  // A dot at index 0 marks a name such as ".profile" or ".", which has no extension; "a." gives
  // ".".
  if (dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

}  // namespace vantrel::shell::builtin
