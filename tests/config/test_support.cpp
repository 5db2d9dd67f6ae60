/*
 * Implements the shared test helpers. They read files under the source tree named by a
 * compile-time path, convert between bytes and text, Brotli-compress a string, decode a PNG to
 * RGBA with libspng, read big- and little-endian integers, and split a PNG into its chunks.
 * read_file and brotli_pack throw on failure. decode_png instead reports failure through gtest and
 * returns an empty image, so the calling test keeps running.
 */
#include "test_support.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <spng.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantrel::config::testing {

std::filesystem::path source_dir() { return VANTREL_SOURCE_DIR; }

std::vector<std::uint8_t> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::string text_of(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

std::vector<std::uint8_t> brotli_pack(std::string_view data) {
  // The buffer allows for the worst case plus slack. size goes in as the buffer's capacity and
  // comes back as the compressed length, which the resize then keeps.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const std::uint8_t*>(data.data()), &size, out.data())) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

DecodedPng decode_png(const std::vector<std::uint8_t>& file) {
  DecodedPng out;
  // The context is freed below on every path, whether or not decoding succeeds.
  spng_ctx* ctx = spng_ctx_new(0);
  std::size_t size = 0;
  spng_ihdr ihdr{};
  // Every source format is decoded to 8-bit RGBA, four bytes per pixel.
  if (spng_set_png_buffer(ctx, file.data(), file.size()) == 0 && spng_get_ihdr(ctx, &ihdr) == 0 &&
      spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    out.rgba.resize(size);
    if (spng_decode_image(ctx, out.rgba.data(), size, SPNG_FMT_RGBA8, 0) == 0) {
      // Width and height are set only after a full decode, so a zero width marks failure.
      out.width = ihdr.width;
      out.height = ihdr.height;
    } else {
      out.rgba.clear();
    }
  }
  spng_ctx_free(ctx);
  // An EXPECT rather than an ASSERT is used, so the caller still receives the empty result and its
  // own checks fail too.
  EXPECT_GT(out.width, 0u) << "PNG did not decode";
  return out;
}

std::uint32_t be32(const std::uint8_t* p) {
  // The most significant byte comes first, so bytes 00 00 01 00 give 256.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
// The least significant byte comes first, so bytes 06 00 give 6.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::vector<PngChunk> png_chunks(const std::vector<std::uint8_t>& file) {
  static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<PngChunk> chunks;
  if (file.size() < 8 || !std::equal(sig, sig + 8, file.begin())) return chunks;
  std::size_t pos = 8;
  // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it spans 12 + len
  // bytes. A 13-byte IHDR moves pos by 25. The CRC is not checked.
  while (pos + 12 <= file.size()) {
    std::uint32_t len = be32(&file[pos]);
    // A truncated last chunk ends the walk and is left out of the result.
    if (pos + 12 + len > file.size()) break;
    PngChunk c;
    c.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
    c.data.assign(file.begin() + static_cast<long>(pos + 8), file.begin() + static_cast<long>(pos + 8 + len));
    chunks.push_back(std::move(c));
    pos += 12 + len;
  }
  return chunks;
}

}  // namespace vantrel::config::testing
