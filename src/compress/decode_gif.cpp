// GIF through giflib, record by record: only the first frame is decoded (an animation is
// not read to its end), painted at its position on a transparent canvas of the logical
// screen's size and clipped to it.
#include <gif_lib.h>

#include <array>
#include <cstring>
#include <memory>

#include "compress/decode.h"

namespace vantrel::compress {

namespace {

// The in-memory file giflib reads from.
struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

int read_memory(GifFileType* gif, GifByteType* buf, int len) {
  auto* in = static_cast<MemoryInput*>(gif->UserData);
  if (len <= 0) return 0;
  const std::size_t left = in->size - in->pos;
  const std::size_t n = static_cast<std::size_t>(len) < left ? static_cast<std::size_t>(len) : left;
  std::memcpy(buf, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

struct GifClose {
  void operator()(GifFileType* gif) const {
    int ignored = 0;
    DGifCloseFile(gif, &ignored);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifClose>;

// giflib's own structures: its LZW tables, colour maps and the one saved-image record.
constexpr std::uint64_t kGiflibOverhead = 64 * 1024;

ImageError gif_failure(int code) {
  switch (code) {
    case D_GIF_ERR_NOT_ENOUGH_MEM: return ImageError::memory_limit();
    case D_GIF_ERR_READ_FAILED: return ImageError::format_error(ImageFormat::Gif, "Unexpected end of data");
    default: {
      const char* text = GifErrorString(code);
      return ImageError::format_error(ImageFormat::Gif, text ? text : "Unknown error " + std::to_string(code));
    }
  }
}

// Colours of the frame as RGBA words in memory order; the transparent index and indices past
// the colour map stay fully transparent, which leaves the canvas as it is.
std::array<std::array<std::uint8_t, 4>, 256> frame_palette(const ColorMapObject& map, int transparent) {
  std::array<std::array<std::uint8_t, 4>, 256> lut{};
  const int count = map.ColorCount < 256 ? map.ColorCount : 256;
  for (int i = 0; i < count; ++i) {
    if (i == transparent) continue;
    const GifColorType& c = map.Colors[i];
    lut[static_cast<std::size_t>(i)] = {c.Red, c.Green, c.Blue, 255};
  }
  return lut;
}

}  // namespace

DecodeOutcome decode_gif(std::span<const std::uint8_t> data, std::uint64_t limit) {
  MemoryInput input{data.data(), data.size(), 0};
  int open_error = 0;
  GifFile gif(DGifOpen(&input, &read_memory, &open_error));
  if (!gif) return refuse(gif_failure(open_error));

  const auto canvas_w = static_cast<std::uint32_t>(gif->SWidth > 0 ? gif->SWidth : 0);
  const auto canvas_h = static_cast<std::uint32_t>(gif->SHeight > 0 ? gif->SHeight : 0);
  const auto bytes = sample_bytes_within(canvas_w, canvas_h, SampleLayout::Rgba8, limit);
  // One index row of the frame (at most 65535 bytes) besides giflib's own tables.
  if (!bytes || *bytes + kGiflibOverhead + 65536 > limit) return refuse(ImageError::memory_limit());

  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return refuse(gif_failure(gif->Error));

    // The trailer before any image: there is no first frame to read.
    if (record == TERMINATE_RECORD_TYPE) return refuse(ImageError::end_of_image());

    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return refuse(gif_failure(gif->Error));
      // The last graphic control block before the frame says which index is transparent.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] == 4) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return refuse(gif_failure(gif->Error));
      }
      continue;
    }

    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return refuse(gif_failure(gif->Error));
    break;
  }

  const GifImageDesc& frame = gif->Image;
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (map == nullptr)
    return refuse(ImageError::format_error(ImageFormat::Gif, "No color table available for the frame"));
  const auto palette = frame_palette(*map, transparent);

  DecodedImage image = allocate_image(canvas_w, canvas_h, SampleLayout::Rgba8, /*zeroed=*/true);
  const std::size_t frame_w = frame.Width > 0 ? static_cast<std::size_t>(frame.Width) : 0;
  const std::size_t frame_h = frame.Height > 0 ? static_cast<std::size_t>(frame.Height) : 0;
  if (frame_w == 0 || frame_h == 0) return image;

  // Part of the frame that lies on the screen.
  const std::size_t left = static_cast<std::size_t>(frame.Left);
  const std::size_t top = static_cast<std::size_t>(frame.Top);
  const std::size_t visible_w = left >= canvas_w ? 0 : (frame_w < canvas_w - left ? frame_w : canvas_w - left);

  auto line = std::make_unique_for_overwrite<GifPixelType[]>(frame_w);
  // Interlaced frames arrive in four passes: every 8th row from 0, every 8th from 4,
  // every 4th from 2, every 2nd from 1.
  static constexpr std::size_t kPassStart[] = {0, 4, 2, 1};
  static constexpr std::size_t kPassStep[] = {8, 8, 4, 2};
  const int passes = frame.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const std::size_t start = frame.Interlace ? kPassStart[pass] : 0;
    const std::size_t step = frame.Interlace ? kPassStep[pass] : 1;
    for (std::size_t y = start; y < frame_h; y += step) {
      if (DGifGetLine(gif.get(), line.get(), static_cast<int>(frame_w)) == GIF_ERROR)
        return refuse(gif_failure(gif->Error));
      const std::size_t cy = top + y;
      if (cy >= canvas_h && !frame.Interlace) break;  // the rest lies below the screen
      if (cy >= canvas_h || visible_w == 0) continue;
      std::uint8_t* dst = image.samples.get() + (cy * canvas_w + left) * 4;
      for (std::size_t x = 0; x < visible_w; ++x, dst += 4) std::memcpy(dst, palette[line[x]].data(), 4);
    }
  }
  return image;
}

}  // namespace vantrel::compress
