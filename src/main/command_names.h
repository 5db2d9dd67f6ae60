// The names of the page's three commands, as the page invokes them; the
// dispatcher matches them and the commands name themselves in their
// argument errors.
#pragma once

#include <string_view>

namespace vantrel::main {

inline constexpr std::string_view kCompressImage = "compress_image";
inline constexpr std::string_view kUploadImage = "upload_image";
inline constexpr std::string_view kApiFetch = "api_fetch";

}  // namespace vantrel::main
