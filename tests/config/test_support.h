// Small helpers shared by the configuration tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::config::testing {

std::filesystem::path source_dir();
std::vector<std::uint8_t> read_file(const std::filesystem::path& p);
std::vector<std::uint8_t> bytes_of(std::string_view s);
std::string text_of(const std::vector<std::uint8_t>& b);

// Brotli stream with window bits 22 at the best quality.
std::vector<std::uint8_t> brotli_pack(std::string_view data);

struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};
// Decodes to 8-bit RGBA; fails the current test on error.
DecodedPng decode_png(const std::vector<std::uint8_t>& file);

struct PngChunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
// The chunk list after the signature; empty if the signature is wrong.
std::vector<PngChunk> png_chunks(const std::vector<std::uint8_t>& file);

std::uint32_t be32(const std::uint8_t* p);
std::uint32_t le32(const std::uint8_t* p);
std::uint16_t le16(const std::uint8_t* p);

}  // namespace vantrel::config::testing
