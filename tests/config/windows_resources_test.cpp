// config/vantrel.rc compiled with the MinGW resource compiler, then read back
// from the .res file: icon group, version block and manifest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "test_support.h"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;
using testing::le16;
using testing::le32;
using testing::read_file;
using testing::source_dir;

// A resource whose type and name were both numeric, together with its data bytes.
struct Resource {
  std::uint16_t type = 0;
  std::uint16_t id = 0;
  std::vector<std::uint8_t> data;
};

// Resources with numeric type and name; others are ignored.
std::vector<Resource> parse_res(const std::vector<std::uint8_t>& f) {
  std::vector<Resource> out;
  std::size_t pos = 0;
  // Each entry begins with its data size and header size. A header under 8 bytes, or data that
  // runs past the file, ends the walk.
  while (pos + 8 <= f.size()) {
    std::uint32_t data_size = le32(&f[pos]);
    std::uint32_t header_size = le32(&f[pos + 4]);
    if (header_size < 8 || pos + header_size + data_size > f.size()) break;
    std::size_t p = pos + 8;
    // A type or name is either 0xFFFF followed by a 16-bit number, which is stored in v, or a
    // NUL-terminated UTF-16 string. A string is skipped and reported as false.
    auto read_ordinal = [&](std::uint16_t& v) {
      if (le16(&f[p]) == 0xFFFF) {
        v = le16(&f[p + 2]);
        p += 4;
        return true;
      }
      while (le16(&f[p]) != 0) p += 2;
      p += 2;
      return false;
    };
    Resource r;
    bool numeric = read_ordinal(r.type);
    // read_ordinal runs before the && so that r.id is always read and set, even when the type was
    // a string.
    numeric = read_ordinal(r.id) && numeric;
    // The data starts right after the header, whatever the header holds.
    const std::size_t data_at = pos + header_size;
    // Entries with no data are dropped, as well as entries with a string type or name.
    if (numeric && data_size > 0) {
      r.data.assign(f.begin() + static_cast<long>(data_at), f.begin() + static_cast<long>(data_at + data_size));
      out.push_back(std::move(r));
    }
    // Entries sit on 4-byte boundaries, so data ending at byte 45 puts the next header at 48.
    pos = (data_at + data_size + 3) & ~std::size_t{3};
  }
  return out;
}

// Turns each ASCII character into a UTF-16LE code unit by following it with a zero byte. Other
// characters are not converted.
std::string utf16(std::string_view ascii) {
  std::string s;
  for (char c : ascii) {
    s.push_back(c);
    s.push_back('\0');
  }
  return s;
}

// The value that follows a key in a version block: UTF-16 key, NUL, padding,
// then the UTF-16 value up to its NUL.
std::string version_string(const std::string& block, std::string_view key, std::size_t& at) {
  // Matching the key together with its two-byte terminator keeps a short key from matching the
  // start of a longer one.
  std::size_t k = block.find(utf16(key) + std::string(2, '\0'));
  // A missing key leaves at unchanged and returns a marker that fails the comparison with a
  // readable value.
  if (k == std::string::npos) return "<missing>";
  at = k;
  // This skips the key's characters and its NUL. For FileVersion, with 11 characters, p starts 24
  // bytes past k before the padding.
  std::size_t p = k + 2 * key.size() + 2;
  while (p < block.size() && (p % 4) != 0) ++p;  // aligned within the block
  std::string v;
  // Takes the low byte of each code unit until a zero unit, so only ASCII values come back intact.
  while (p + 1 < block.size() && (block[p] || block[p + 1])) {
    v.push_back(block[p]);
    p += 2;
  }
  return v;
}

class WindowsResources : public ::testing::Test {
 protected:
  // Compiles vantrel.rc with windres, using the C preprocessor set at build time with RC_INVOKED
  // defined. Both the config and the generated folders are on the include path, and the .res
  // output goes to a temp file named for the process.
  void SetUp() override {
    const fs::path out = fs::temp_directory_path() / ("vantrel-rc-" + std::to_string(::getpid()) + ".res");
    const fs::path config = source_dir() / "config";
    const std::string cmd = std::string("'") + VANTREL_WINDRES +
                            "' --preprocessor='" VANTREL_RC_PREPROCESSOR
                            "' --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED"
                            " -I '" +
                            config.string() + "' -I '" VANTREL_GENERATED_DIR "' -O res -i '" +
                            (config / "vantrel.rc").string() + "' -o '" + out.string() + "'";
    // A failed compile fails setup, so no test body runs.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<std::uint8_t> res = read_file(out);
    // The file is deleted as soon as it is read; everything afterwards works on the parsed map.
    fs::remove(out);
    // Resources are keyed by type and id, and a later duplicate replaces an earlier one.
    for (Resource& r : parse_res(res)) resources_[{r.type, r.id}] = std::move(r.data);
  }
  // Returns null when no resource has that type and id.
  const std::vector<std::uint8_t>* find(std::uint16_t type, std::uint16_t id) const {
    auto it = resources_.find({type, id});
    return it == resources_.end() ? nullptr : &it->second;
  }
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::uint8_t>> resources_;
};

TEST_F(WindowsResources, IconGroupHoldsTheSixIcoImages) {
  // 14 and 3 are the Windows resource types for an icon group and for a single icon image.
  constexpr std::uint16_t kGroupIcon = 14, kIcon = 3;
  const auto* group = find(kGroupIcon, 32512);
  ASSERT_NE(group, nullptr);
  // The group needs a 6-byte header followed by six 14-byte entries, 90 bytes in all.
  ASSERT_GE(group->size(), 6u + 6 * 14);
  EXPECT_EQ(le16(&(*group)[4]), 6);
  const std::vector<std::uint8_t> ico = read_file(source_dir() / "icons/icon.ico");
  const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(sizes[i]);
    // A group entry follows the ICO directory layout, except that the trailing 4-byte file offset
    // becomes a 2-byte resource id at byte 12.
    const std::uint8_t* e = group->data() + 6 + 14 * i;
    EXPECT_EQ(e[0] == 0 ? 256u : e[0], sizes[i]);
    const std::uint16_t id = le16(e + 12);
    // The images are numbered 1 to 6 in ICO order. Each must be byte for byte the PNG that the ICO
    // holds at the same position.
    EXPECT_EQ(id, i + 1);
    const auto* image = find(kIcon, id);
    ASSERT_NE(image, nullptr);
    const std::uint8_t* ico_entry = &ico[6 + 16 * i];
    std::vector<std::uint8_t> from_ico(ico.begin() + le32(ico_entry + 12),
                                       ico.begin() + le32(ico_entry + 12) + le32(ico_entry + 8));
    EXPECT_EQ(*image, from_ico);
  }
}

TEST_F(WindowsResources, VersionBlock) {
  // Type 16 is the Windows version resource.
  const auto* version = find(16, 1);
  ASSERT_NE(version, nullptr);
  const std::string block(version->begin(), version->end());

  // The fixed version info starts at its signature 0xFEEF04BD, stored low byte first, and the
  // offsets below count from it.
  const std::size_t fixed = block.find(std::string("\xBD\x04\xEF\xFE", 4));
  ASSERT_NE(fixed, std::string::npos);
  const std::uint8_t* f = version->data() + fixed;
  EXPECT_EQ(le32(f + 8), 0x00000001u);   // file version 0.1 ...
  EXPECT_EQ(le32(f + 12), 0x00000000u);  // ... .0.0
  EXPECT_EQ(le32(f + 16), 0x00000001u);  // product version 0.1 ...
  EXPECT_EQ(le32(f + 20), 0x00000000u);
  EXPECT_EQ(le32(f + 24), 0x3Fu);     // flag mask
  EXPECT_EQ(le32(f + 28), 0u);        // flags
  EXPECT_EQ(le32(f + 32), 0x40004u);  // VOS_NT_WINDOWS32
  EXPECT_EQ(le32(f + 36), 1u);        // VFT_APP
  EXPECT_EQ(le32(f + 44), 0u);        // no date
  EXPECT_EQ(le32(f + 48), 0u);

  // The string table is keyed by language 0000 and code page 04b0 in hex, the same code page 1200
  // checked at the end.
  EXPECT_NE(block.find(utf16("000004b0")), std::string::npos);
  const std::pair<const char*, const char*> strings[] = {{"CompanyName", "vantrel"},
                                                         {"FileDescription", "Vantrel"},
                                                         {"FileVersion", "0.1.0"},
                                                         {"ProductName", "Vantrel"},
                                                         {"ProductVersion", "0.1.0"}};
  // Each key must be found after the previous one, so the strings must appear in this order.
  std::size_t last = 0;
  for (const auto& [key, value] : strings) {
    std::size_t at = 0;
    EXPECT_EQ(version_string(block, key, at), value) << key;
    EXPECT_GT(at, last) << key << " out of order";
    last = at;
  }
  // The language and code page pair is searched for only after the Translation key.
  const std::size_t tr = block.find(utf16("Translation"));
  ASSERT_NE(tr, std::string::npos);
  EXPECT_NE(block.find(std::string("\x00\x00\xB0\x04", 4), tr), std::string::npos);  // language 0, code page 1200
}

TEST_F(WindowsResources, ManifestAsksForCommonControls6) {
  // Type 24 is the Windows manifest resource. Its attributes are searched for as plain text, so
  // their order and spacing do not matter.
  const auto* manifest = find(24, 1);
  ASSERT_NE(manifest, nullptr);
  const std::string text(manifest->begin(), manifest->end());
  for (const char* part :
       {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "processorArchitecture=\"*\"",
        "language=\"*\"", "publicKeyToken=\"6595b64144ccf1df\"", "type=\"win32\""}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
}

}  // namespace
}  // namespace vantrel::config
