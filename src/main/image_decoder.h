// The decoder the program hands the shell for its built-in image commands:
// the compressor's own decoding, to RGBA.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "shell/core/image_decoder.h"

namespace vantrel::main {

// Decodes as compress_image does (an animation gives its first frame); the
// failure is the compressor's text for it.
std::expected<shell::RgbaPixels, std::string> decode_image(std::span<const std::uint8_t> data);

}  // namespace vantrel::main
