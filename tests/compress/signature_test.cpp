/*
 * Checks how leading bytes map to an image format, and how the compressor refuses inputs because
 * of that format. A parameterised table runs each byte string through detect_format; std::nullopt
 * means no signature row matched. A second test fixes the row count, the row order and the zeroed
 * masked bytes of signature_table, and the order decides which of two overlapping rows wins. The
 * refusal tests pass bytes to compress_to_webp and compare the whole error text read through
 * test::error_text_of, so a change in detection or in the wording shows up here.
 */
#include "compress/signature.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "compress/compress.h"
#include "support.h"

namespace vantrel::compress {
namespace {

// Builds a byte vector from a std::string. A plain literal converted to std::string stops at its
// first NUL, so rows whose bytes contain zeros pass std::string(literal, length) to keep every
// byte.
std::vector<std::uint8_t> bytes(std::string s) { return {s.begin(), s.end()}; }

// One row of the table: label names the row in failure output and in the generated test name, and
// an empty format means detect_format must find nothing.
struct SignatureCase {
  const char* label;
  std::vector<std::uint8_t> data;
  std::optional<ImageFormat> format;
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, RecognisesByLeadingBytes) {
  const auto& c = GetParam();
  EXPECT_EQ(detect_format(c.data), c.format) << c.label;
}

using F = ImageFormat;
// The eight-byte PNG signature. The rows below use it whole, cut to seven bytes, and placed after
// 16 other bytes, to show that all eight must be present and must come first.
const std::string kPng = "\x89PNG\r\n\x1a\n";

// The rows probe the edges of each signature. An input exactly as long as its signature matches,
// but a shorter one does not (seven PNG bytes, two JPEG bytes, RIFF data ending inside WEBP). The
// RIFF rows show that the four size bytes are ignored and the form type is not. The Avif rows show
// that only its third and fourth bytes are masked.
INSTANTIATE_TEST_SUITE_P(
    Table, SignatureTest,
    ::testing::Values(
        SignatureCase{"empty", {}, std::nullopt},
        SignatureCase{"text", bytes("hello, this is just a text file\n"), std::nullopt},
        SignatureCase{"png", bytes(kPng + "rest"), F::Png},
        SignatureCase{"png signature cut short", bytes(kPng.substr(0, 7)), std::nullopt},
        SignatureCase{"png signature exactly", bytes(kPng), F::Png},
        SignatureCase{"jpeg", bytes("\xFF\xD8\xFF\xE0"), F::Jpeg},
        SignatureCase{"jpeg two bytes", bytes("\xFF\xD8"), std::nullopt},
        SignatureCase{"gif89a", bytes("GIF89a"), F::Gif}, SignatureCase{"gif87a", bytes("GIF87a..."), F::Gif},
        SignatureCase{"gif88a", bytes("GIF88a..."), std::nullopt},
        SignatureCase{"riff webp, zero size", bytes(std::string("RIFF\0\0\0\0WEBP", 12)), F::WebP},
        SignatureCase{"riff webp, any size", bytes("RIFF\xFF\x12\x80\x01WEBPVP8 "), F::WebP},
        SignatureCase{"riff wave", bytes(std::string("RIFF\x24\0\0\0WAVEfmt ", 16)), std::nullopt},
        SignatureCase{"riff webp cut short", bytes(std::string("RIFF\x10\0\0\0WEB", 11)), std::nullopt},
        SignatureCase{"tiff big-endian", bytes(std::string("MM\0\x2A", 4)), F::Tiff},
        SignatureCase{"tiff little-endian", bytes(std::string("II\x2A\0", 4)), F::Tiff},
        SignatureCase{"dds", bytes("DDS |"), F::Dds}, SignatureCase{"bmp, two bytes", bytes("BM"), F::Bmp},
        SignatureCase{"ico", bytes(std::string("\0\0\1\0\1\0", 6)), F::Ico},
        // Both the Ico and the Avif row match; the earlier row wins.
        SignatureCase{"ico before avif", bytes(std::string("\0\0\1\0ftypavif", 12)), F::Ico},
        SignatureCase{"avif",
                      bytes(std::string("\0\0\0\x1C"
                                        "ftypavif",
                                        12)),
                      F::Avif},
        SignatureCase{"avif, masked bytes vary",
                      bytes(std::string("\0\0\xAB\xCD"
                                        "ftypavif",
                                        12)),
                      F::Avif},
        SignatureCase{"not avif: first bytes must be zero",
                      bytes(std::string("\0\1\0\x1C"
                                        "ftypavif",
                                        12)),
                      std::nullopt},
        SignatureCase{"hdr", bytes("#?RADIANCE\n"), F::Hdr},
        SignatureCase{"openexr", bytes("\x76\x2F\x31\x01"), F::OpenExr},
        SignatureCase{"qoi", bytes("qoif...."), F::Qoi}, SignatureCase{"pnm P1", bytes("P1\n"), F::Pnm},
        SignatureCase{"pnm P4", bytes("P4"), F::Pnm}, SignatureCase{"pnm P7", bytes("P7 WIDTH 1"), F::Pnm},
        SignatureCase{"P8 is nothing", bytes("P8"), std::nullopt},
        SignatureCase{"farbfeld", bytes("farbfeld"), F::Farbfeld},
        // Only the first 16 bytes count: a signature later in the data is not seen.
        SignatureCase{"signature past 16 bytes", bytes(std::string(16, ' ') + kPng), std::nullopt}),
    [](const auto& case_info) {
      // Turns a label into a gtest parameter name by replacing each non-alphanumeric byte with an
      // underscore, so "pnm P1" becomes "pnm_P1". The cast keeps bytes above 0x7F from reaching
      // std::isalnum as negative values, which is undefined. Labels must stay distinct after this
      // mapping.
      std::string name;
      for (char ch : std::string(case_info.param.label))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(SignatureTable, HasTwentyTwoRowsInOrder) {
  const auto table = signature_table();
  // Twenty-two rows in all: the repeats are two GIF rows, two TIFF rows and seven PNM rows. Ico at
  // index 9 comes before Avif at index 11, and that is why the "ico before avif" case resolves to
  // Ico.
  ASSERT_EQ(table.size(), 22u);
  const F expected[] = {F::Png, F::Jpeg, F::Gif, F::Gif,  F::WebP,    F::Tiff,    F::Tiff, F::Dds,
                        F::Bmp, F::Ico,  F::Hdr, F::Avif, F::OpenExr, F::Qoi,     F::Pnm,  F::Pnm,
                        F::Pnm, F::Pnm,  F::Pnm, F::Pnm,  F::Pnm,     F::Farbfeld};
  // Rows are reported 1-based. Of the indices checked below, 4 is the WebP row, whose bytes 4 to 7
  // hold the RIFF size, and 11 is the Avif row.
  for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].format, expected[i]) << "row " << i + 1;
  // Masked positions are stored as zero.
  EXPECT_EQ(table[4].bytes[4] | table[4].bytes[5] | table[4].bytes[6] | table[4].bytes[7], 0);
  // These are the two bytes that the "avif, masked bytes vary" detection case changes.
  EXPECT_EQ(table[11].bytes[2] | table[11].bytes[3], 0);
}

struct RefusalCase {
  const char* label;
  std::vector<std::uint8_t> data;
  std::string text;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, GivesTheTextOfTheFormat) {
  // The quality and the flag are the same for every row, so only the input bytes decide which text
  // comes back.
  EXPECT_EQ(test::error_text_of(compress_to_webp(GetParam().data, 82.0f, false)), GetParam().text);
}

// The text expected for inputs that match no signature row at all: empty data, prose and a GIF88a
// header.
const std::string kUnknown = "decode failed: The image format could not be determined";

// Each recognised but refused format puts its ImageFormat name into the text. The "pnm text" row
// shows that a matching prefix alone is enough to choose Pnm, even though the rest of the data is
// plain text.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusalTest,
    ::testing::Values(
        RefusalCase{"empty", {}, kUnknown}, RefusalCase{"text", bytes("Dear user,\nthis is not an image.\n"), kUnknown},
        RefusalCase{"gif88a", bytes(std::string("GIF88a\x01\0\x01\0", 10)), kUnknown},
        RefusalCase{"pnm text", bytes("P3 plain text that starts like a PNM file"),
                    "decode failed: The image format Pnm is not supported"},
        RefusalCase{"bmp", bytes("BM"), "decode failed: The image format Bmp is not supported"},
        RefusalCase{"tiff mm", bytes(std::string("MM\0\x2A\0\0\0\x08", 8)),
                    "decode failed: The image format Tiff is not supported"},
        RefusalCase{"tiff ii", bytes(std::string("II\x2A\0\x08\0\0\0", 8)),
                    "decode failed: The image format Tiff is not supported"},
        RefusalCase{"dds", bytes("DDS "), "decode failed: The image format Dds is not supported"},
        RefusalCase{"ico", bytes(std::string("\0\0\1\0", 4)), "decode failed: The image format Ico is not supported"},
        RefusalCase{"hdr", bytes("#?RADIANCE"), "decode failed: The image format Hdr is not supported"},
        RefusalCase{"avif",
                    bytes(std::string("\0\0\0\x20"
                                      "ftypavif",
                                      12)),
                    "decode failed: The image format Avif is not supported"},
        RefusalCase{"exr", bytes("\x76\x2F\x31\x01"), "decode failed: The image format OpenExr is not supported"},
        RefusalCase{"qoi", bytes("qoif"), "decode failed: The image format Qoi is not supported"},
        RefusalCase{"farbfeld", bytes("farbfeld"), "decode failed: The image format Farbfeld is not supported"}),
    [](const auto& case_info) {
      std::string name;
      for (char ch : std::string(case_info.param.label))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(Refusal, RiffWebpHeaderIsDecodedAsWebp) {
  const auto text =
      test::error_text_of(compress_to_webp(bytes(std::string("RIFF\x7F\0\0\0WEBPjunkjunk", 16)), 82, false));
  // A RIFF…WEBP header followed by junk passes detection and reaches the WebP decoder, whose own
  // detail follows this prefix. rfind at position 0 checks only the start of the text, so the
  // detail can change without breaking the test.
  EXPECT_EQ(text.rfind("decode failed: Format error decoding WebP", 0), 0u) << text;
}

}  // namespace
}  // namespace vantrel::compress
