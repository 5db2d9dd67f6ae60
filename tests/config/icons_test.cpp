// The icon files drawn by scripts/draw_logo.py.
#include <gtest/gtest.h>

#include "config/app_context.h"
#include "test_support.h"

namespace vantrel::config {
namespace {

using testing::be32;
using testing::decode_png;
using testing::le16;
using testing::le32;
using testing::read_file;
using testing::source_dir;

// Returns the n bytes that start at offset at, or an empty vector when they do not all lie inside
// b. Comparing n with size minus at, instead of at + n with size, keeps the check from overflowing
// when a huge offset is read from the file.
std::vector<std::uint8_t> slice(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
  if (at > b.size() || n > b.size() - at) return {};
  return {b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n)};
}

// Checks the square size and that every fourth byte of the RGBA buffer is 255. These are the alpha
// bytes, starting at index 3, so a 16-pixel image makes 256 checks.
void expect_opaque(const testing::DecodedPng& png, std::uint32_t size) {
  EXPECT_EQ(png.width, size);
  EXPECT_EQ(png.height, size);
  for (std::size_t i = 3; i < png.rgba.size(); i += 4) ASSERT_EQ(png.rgba[i], 255) << "pixel " << i / 4;
}

// The ICO header checks and the six-entry loop below read the file as a 6-byte header followed by
// one 16-byte directory entry per image.
TEST(Icons, IcoHoldsSixPngImagesInOrder) {
  const std::vector<std::uint8_t> ico = read_file(source_dir() / "icons/icon.ico");
  ASSERT_GE(ico.size(), 6u);
  EXPECT_EQ(le16(&ico[0]), 0);
  EXPECT_EQ(le16(&ico[2]), 1);
  // The count is asserted, not just expected, because the loop reads exactly six directory
  // entries.
  ASSERT_EQ(le16(&ico[4]), 6);
  const std::uint32_t sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    // Entries are 16 bytes each after the 6-byte header, so the third entry starts at byte 38.
    const std::uint8_t* e = &ico[6 + 16 * i];
    // A width byte of 0 stands for 256 pixels.
    EXPECT_EQ(e[0] == 0 ? 256u : e[0], sizes[i]);
    EXPECT_EQ(le16(e + 6), 32);  // bits per pixel
    // Bytes 8 and 12 of an entry give the image length and its offset in the file. A range past
    // the end yields an empty slice and fails the test.
    std::vector<std::uint8_t> png = slice(ico, le32(e + 12), le32(e + 8));
    ASSERT_FALSE(png.empty());
    testing::DecodedPng img = decode_png(png);
    expect_opaque(img, sizes[i]);
    // Only the first image, the 32-pixel one, must hold exactly the pixels of the program's
    // built-in window icon.
    if (i == 0) {
      RgbaImage icon = default_window_icon();
      EXPECT_EQ(img.rgba, std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()));
    }
  }
}

TEST(Icons, PngFilesHaveTheirSizes) {
  struct Case {
    const char* path;
    std::uint32_t size;
  };
  const Case cases[] = {{"icons/32x32.png", 32},
                        {"icons/128x128.png", 128},
                        {"icons/128x128@2x.png", 256},
                        {"icons/icon.png", 512},
                        {"icons/hicolor/16x16/apps/vantrel.png", 16},
                        {"icons/hicolor/48x48/apps/vantrel.png", 48},
                        {"icons/hicolor/256x256/apps/vantrel.png", 256},
                        {"icons/hicolor/512x512/apps/vantrel.png", 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    expect_opaque(decode_png(read_file(source_dir() / c.path)), c.size);
  }
  // The page's logo is the same picture as the 256-pixel icon.
  EXPECT_EQ(read_file(source_dir() / "ui/logo.png"), read_file(source_dir() / "icons/128x128@2x.png"));
}

TEST(Icons, IcnsEntriesArePngs) {
  const std::vector<std::uint8_t> icns = read_file(source_dir() / "icons/icon.icns");
  ASSERT_GE(icns.size(), 8u);
  EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  ASSERT_EQ(be32(&icns[4]), icns.size());
  std::size_t pos = 8;
  int count = 0;
  // Each icns entry is a 4-byte type and a big-endian length that counts its own 8-byte header,
  // followed by the PNG data.
  while (pos + 8 <= icns.size()) {
    std::uint32_t len = be32(&icns[pos + 4]);
    // A length under 8 would underflow len - 8, and a length of 0 would keep pos from advancing.
    ASSERT_GE(len, 8u);
    std::vector<std::uint8_t> png = slice(icns, pos + 8, len - 8);
    ASSERT_FALSE(png.empty());
    EXPECT_GT(decode_png(png).width, 0u);
    pos += len;
    ++count;
  }
  // The walk must land exactly on the file's end, which the header's total length already matched.
  EXPECT_EQ(pos, icns.size());
  EXPECT_GE(count, 6);
}

}  // namespace
}  // namespace vantrel::config
