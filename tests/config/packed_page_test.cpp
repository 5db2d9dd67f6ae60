// The program's own table, packed from ui/ at build time.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "config/asset_protocol.h"
#include "config/packed_assets.h"
#include "test_support.h"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;
using testing::png_chunks;
using testing::read_file;
using testing::source_dir;

TEST(PackedPage, HoldsEveryFileOfTheUiFolder) {
  std::set<std::string> on_disk;
  for (const auto& de : fs::recursive_directory_iterator(source_dir() / "ui")) {
    const fs::path rel = fs::relative(de.path(), source_dir() / "ui");
    // Only regular files whose own name does not start with a dot are expected. generic_string
    // uses forward slashes, so the keys compare equal on every platform.
    if (de.is_regular_file() && rel.filename().string()[0] != '.') on_disk.insert("/" + rel.generic_string());
  }
  std::set<std::string> packed;
  for (const PackedAsset& e : packed_assets().entries) packed.insert(std::string(e.key));
  EXPECT_EQ(packed, on_disk);
  // The logo key is checked by name because the serving test below looks it up by this key.
  EXPECT_TRUE(packed.count("/logo.png"));
}

// A file of ui/ as the build packs it: pages get the build's settings filled in.
std::vector<std::uint8_t> packed_form(const std::string& key) {
  std::vector<std::uint8_t> file = read_file(source_dir() / ("ui" + key));
  // Only .html files are changed; every other file is expected byte for byte.
  if (!key.ends_with(".html")) return file;
  std::string text(file.begin(), file.end());
  const std::string token = "@VANTREL_API_BASE@";
  // Each search restarts from the beginning of the text, so every occurrence of the token gets
  // replaced.
  for (auto at = text.find(token); at != std::string::npos; at = text.find(token))
    text.replace(at, token.size(), VANTREL_API_BASE);
  return {text.begin(), text.end()};
}

TEST(PackedPage, BodiesAreSingleBrotliMetaBlocksOfTheFiles) {
  PackedAssets assets = packed_assets();
  ASSERT_FALSE(assets.entries.empty());
  for (const PackedAsset& e : assets.entries) {
    SCOPED_TRACE(std::string(e.key));
    const std::vector<std::uint8_t> file = packed_form(std::string(e.key));
    // The three header bytes read below must exist even when the file is empty.
    ASSERT_GE(e.body.size(), 3u);
    // Window bits 22, one last non-empty meta-block with a 16-bit length
    // field holding the whole file (for files up to 64 KiB).
    if (file.size() <= 65536) {
      EXPECT_EQ(e.body[0], 0x1B);
      // Bytes 1 and 2 hold the file length minus one, low byte first. A 1000-byte file gives 0xE7
      // and 0x03, and 0xE7 | 0x03 << 8 is 999.
      EXPECT_EQ(std::size_t(e.body[1] | (e.body[2] << 8)) + 1, file.size());
    }
    // Whatever the header holds, the body must unpack to exactly the file with the build's
    // settings filled in.
    auto unpacked = unpack_brotli(e.body);
    ASSERT_TRUE(unpacked.has_value());
    EXPECT_EQ(*unpacked, file);
  }
}

TEST(PackedPage, ServesStartPageAndLogo) {
  PackedAssets assets = packed_assets();
  ASSERT_NE(assets.find("/index.html"), nullptr);
  // The root path is answered with the start page. The answer body is the unpacked file, not the
  // stored compressed body.
  AssetAnswer page = answer_asset_request(assets, "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_EQ(page.body, packed_form("/index.html"));
  EXPECT_EQ(std::string(page.body.begin(), page.body.end()).find("@VANTREL_API_BASE@"), std::string::npos);

  AssetAnswer logo = answer_asset_request(assets, "/logo.png");
  EXPECT_EQ(logo.status, 200);
  EXPECT_EQ(logo.content_type, "image/png");
  std::vector<testing::PngChunk> chunks = png_chunks(logo.body);
  // Exactly three chunks means the logo carries no extra chunks besides header, data and end.
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[0].type, "IHDR");
  EXPECT_EQ(chunks[1].type, "IDAT");
  EXPECT_EQ(chunks[2].type, "IEND");
  const std::vector<std::uint8_t> want_ihdr = {0, 0, 1, 0, 0, 0, 1, 0, 8, 6, 0, 0, 0};  // 256 x 256, 8-bit RGBA
  // After the big-endian width and height come bit depth 8, colour type 6, and zero for the
  // compression, filter and interlace methods.
  EXPECT_EQ(chunks[0].data, want_ihdr);

  testing::DecodedPng png = testing::decode_png(logo.body);
  ASSERT_EQ(png.width, 256u);
  ASSERT_EQ(png.height, 256u);
  // Every alpha byte is 255, so no pixel of the logo is transparent.
  for (std::size_t i = 3; i < png.rgba.size(); i += 4) ASSERT_EQ(png.rgba[i], 255) << "pixel " << i / 4;
  // The corners are white, not transparent.
  EXPECT_EQ(png.rgba[0], 255);
  EXPECT_EQ(png.rgba[1], 255);
  EXPECT_EQ(png.rgba[2], 255);
}

}  // namespace
}  // namespace vantrel::config
