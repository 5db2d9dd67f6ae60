// Recognising an image file by its leading bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vantrel::compress {

enum class ImageFormat {
  Png,
  Jpeg,
  Gif,
  WebP,
  Pnm,
  Tiff,
  Dds,
  Bmp,
  Ico,
  Hdr,
  OpenExr,
  Farbfeld,
  Avif,
  Qoi,
};

// The word used for the format in error texts ("Png", "Jpeg", ...).
std::string_view format_name(ImageFormat format);

// Only these four have a decoder; the others are recognised to be refused by name.
bool format_is_decoded(ImageFormat format);

// One row of the signature table. Positions the mask clears are stored as zero
// in `bytes`; positions past the end of the mask compare exactly.
struct FormatSignature {
  std::array<std::uint8_t, 12> bytes{};
  std::uint8_t length = 0;
  std::array<std::uint8_t, 8> mask{};
  std::uint8_t mask_length = 0;
  ImageFormat format{};
};

// The fixed table, in the order it is walked.
std::span<const FormatSignature> signature_table();

// Only the first 16 bytes are looked at; the first matching row wins.
constexpr std::size_t kSignatureHeaderBytes = 16;

std::optional<ImageFormat> detect_format(std::span<const std::uint8_t> data);

}  // namespace vantrel::compress
