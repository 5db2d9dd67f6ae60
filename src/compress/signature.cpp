/*
 * Recognises an image file from its first bytes by walking a fixed table of signatures in order.
 * Each row stores the expected bytes and an optional mask for positions that vary, such as size
 * fields. format_name and format_is_decoded then describe the format that was found.
 */
#include "compress/signature.h"

#include <algorithm>
#include <initializer_list>

namespace vantrel::compress {

namespace {

// Bytes beyond the list stay zero. A mask shorter than the bytes leaves the remaining positions
// compared exactly: WebP's 8-byte mask frees positions 4 to 7, while 8 to 11 must read "WEBP".
constexpr FormatSignature row(std::initializer_list<std::uint8_t> bytes, ImageFormat format,
                              std::initializer_list<std::uint8_t> mask = {}) {
  FormatSignature s{};
  std::copy(bytes.begin(), bytes.end(), s.bytes.begin());
  s.length = static_cast<std::uint8_t>(bytes.size());
  std::copy(mask.begin(), mask.end(), s.mask.begin());
  s.mask_length = static_cast<std::uint8_t>(mask.size());
  s.format = format;
  return s;
}

using F = ImageFormat;

// The 22 must equal the number of rows. An extra value-initialised entry would have length 0,
// would match every header and would report Png.
constexpr std::array<FormatSignature, 22> kTable{{
    row({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, F::Png),
    row({0xFF, 0xD8, 0xFF}, F::Jpeg),
    row({'G', 'I', 'F', '8', '9', 'a'}, F::Gif),
    row({'G', 'I', 'F', '8', '7', 'a'}, F::Gif),
    // "RIFF", a size we ignore, "WEBP".
    row({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, F::WebP,
        {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}),
    row({0x4D, 0x4D, 0x00, 0x2A}, F::Tiff),
    row({0x49, 0x49, 0x2A, 0x00}, F::Tiff),
    row({'D', 'D', 'S', ' '}, F::Dds),
    row({'B', 'M'}, F::Bmp),
    row({0x00, 0x00, 0x01, 0x00}, F::Ico),
    row({'#', '?', 'R', 'A', 'D', 'I', 'A', 'N', 'C', 'E'}, F::Hdr),
    // Box size bytes 2 and 3 vary; "ftypavif" follows.
    row({0x00, 0x00, 0, 0, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f'}, F::Avif, {0xFF, 0xFF, 0x00, 0x00}),
    row({0x76, 0x2F, 0x31, 0x01}, F::OpenExr),
    row({'q', 'o', 'i', 'f'}, F::Qoi),
    row({'P', '1'}, F::Pnm),
    row({'P', '2'}, F::Pnm),
    row({'P', '3'}, F::Pnm),
    row({'P', '4'}, F::Pnm),
    row({'P', '5'}, F::Pnm),
    row({'P', '6'}, F::Pnm),
    row({'P', '7'}, F::Pnm),
    row({'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd'}, F::Farbfeld),
}};

bool matches(const FormatSignature& sig, std::span<const std::uint8_t> header) {
  // A header shorter than the signature never matches, so a 5-byte file cannot be taken for PNG.
  if (sig.length > header.size()) return false;
  for (std::size_t i = 0; i < sig.length; ++i) {
    const std::uint8_t mask = i < sig.mask_length ? sig.mask[i] : 0xFF;
    // A mask byte of 0x00 turns any header byte into 0, which equals the zero stored at that
    // position. This is how the AVIF box-size bytes 2 and 3 are skipped.
    if ((header[i] & mask) != sig.bytes[i]) return false;
  }
  return true;
}

}  // namespace

std::string_view format_name(ImageFormat format) {
  switch (format) {
    case F::Png: return "Png";
    case F::Jpeg: return "Jpeg";
    case F::Gif: return "Gif";
    case F::WebP: return "WebP";
    case F::Pnm: return "Pnm";
    case F::Tiff: return "Tiff";
    case F::Dds: return "Dds";
    case F::Bmp: return "Bmp";
    case F::Ico: return "Ico";
    case F::Hdr: return "Hdr";
    case F::OpenExr: return "OpenExr";
    case F::Farbfeld: return "Farbfeld";
    case F::Avif: return "Avif";
    case F::Qoi: return "Qoi";
  }
  // This is reached only for a value outside the enumerators.
  return "Unknown";
}

bool format_is_decoded(ImageFormat format) {
  return format == F::Png || format == F::Jpeg || format == F::Gif || format == F::WebP;
}

std::span<const FormatSignature> signature_table() { return kTable; }

std::optional<ImageFormat> detect_format(std::span<const std::uint8_t> data) {
  // Empty data matches nothing, because the shortest signature is 2 bytes, and the result is
  // nullopt.
  const auto header = data.first(std::min(data.size(), kSignatureHeaderBytes));
  for (const auto& sig : kTable) {
    if (matches(sig, header)) return sig.format;
  }
  return std::nullopt;
}

}  // namespace vantrel::compress
