// The name a saved file gets in the download folder: the name the page
// offered, made a single file name, numbered when taken, and shortened to what
// the file system holds. No GTK here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::shell {

// `name` as one file name: every "/" becomes "_"; a name that is empty, "."
// or ".." gives `fallback` instead.
std::string single_file_name(std::string_view name, std::string_view fallback);

// Variant `n` of `name`, at most `max_bytes` bytes long: variant 0 is the name
// itself, variant n puts " (n)" before the extension ("photo (2).webp"; a name
// that is only an extension gives "(2).webp"). A name too long loses the end
// of its part before the extension, never a part of a UTF-8 character; the
// extension stays.
std::string numbered_file_name(std::string_view name, unsigned n, std::size_t max_bytes);

}  // namespace vantrel::shell
