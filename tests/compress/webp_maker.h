// WebP files made at test time with libwebp's own encoder and muxer: inputs too large to
// commit, or in more codings than the fixtures hold.
#pragma once

#include <webp/encode.h>
#include <webp/mux_types.h>

#include <cstdint>
#include <vector>

#include "support.h"

namespace vantrel::compress::test {

enum class Alpha {
  Opaque,
  Mask,   // a disc, fully opaque inside and fully transparent outside
  Ramp,   // a smooth top-to-bottom ramp from 0 to 255
  Bands,  // four levels in vertical bands, transparent pixels keeping their colour
};

// Photo-like colour (smooth gradients with a fine deterministic texture) and the given alpha.
// Without the texture, smooth gradients alone, which the encoders go through much faster:
// for the largest inputs.
Rgba make_picture(std::uint32_t width, std::uint32_t height, Alpha alpha, bool texture = true);

struct StillOptions {
  bool lossless = false;
  float quality = 75;
  int method = 0;  // the fastest: these files are inputs, their size does not matter
  int alpha_compression = 1;
  int alpha_filtering = 1;
  int alpha_quality = 100;
  bool exact = false;
};

// A still WebP file of the picture; fails the test when libwebp refuses.
std::vector<std::uint8_t> encode_webp(const Rgba& picture, const StillOptions& options);

// The picture encoded with the given settings, imported as RGBA into an ARGB
// picture or straight into YUV; fails the test when libwebp refuses.
std::vector<std::uint8_t> encode_rgba(const Rgba& picture, const WebPConfig& config, bool use_argb);

struct Frame {
  std::vector<std::uint8_t> webp;  // a still WebP file
  int x = 0, y = 0;                // even offsets on the canvas
  WebPMuxAnimDispose dispose = WEBP_MUX_DISPOSE_NONE;
  WebPMuxAnimBlend blend = WEBP_MUX_BLEND;
};

// An animated WebP of the frames on a canvas of the given size; `background` is the ANIM
// chunk's colour as libwebp's WebPMuxAnimParams holds it (blue in the top byte, alpha in
// the lowest).
std::vector<std::uint8_t> assemble_animation(std::uint32_t canvas_width, std::uint32_t canvas_height,
                                             std::uint32_t background, const std::vector<Frame>& frames);

}  // namespace vantrel::compress::test
