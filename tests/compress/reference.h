// The pipeline as it was before the pictures were imported straight into libwebp's YUV
// form: every image converted to a packed RGBA buffer, imported into an ARGB picture
// (use_argb 1), and animations decoded through libwebp's animation decoder. Kept here as
// the reference for the output bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "support.h"

namespace vantrel::compress::test {

// The RGBA the old pipeline encoded: the first frame from WebPAnimDecoder for an animated
// WebP, the decoder's samples converted to RGBA for everything else.
Rgba reference_rgba(const std::vector<std::uint8_t>& data);

// The RGBA imported into an ARGB picture and encoded with the settings of the call.
std::vector<std::uint8_t> reference_webp(const Rgba& rgba, float quality, bool lossless);

}  // namespace vantrel::compress::test
