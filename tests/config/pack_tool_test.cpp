// The build step that packs a page folder, run on a folder made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "test_support.h"

namespace vantrel::config {
namespace {

namespace fs = std::filesystem;

class PackTool : public ::testing::Test {
 protected:
  // Builds a fresh folder for each process holding nested files, an empty file, a name with double
  // quotes, and hidden entries that the tool must leave out.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantrel-pack-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "ui/sub/deep");
    fs::create_directories(dir_ / "ui/.git");
    write("ui/index.html", "<!DOCTYPE html>");
    write("ui/sub/deep/x.css", "body{}");
    write("ui/empty.txt", "");
    write("ui/\"q\".txt", "quoted");
    write("ui/.gitkeep", "");
    write("ui/.git/config", "[core]");
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& rel, const std::string& text) { std::ofstream(dir_ / rel, std::ios::binary) << text; }
  int run(const fs::path& ui, const fs::path& out) {
    // Each path is wrapped in single quotes for the shell, and the tool's error output is
    // discarded. The result is the shell's status, which is zero on success.
    const std::string cmd = "'" VANTREL_PACK_TOOL "' '" + ui.string() + "' '" + out.string() + "' 2>/dev/null";
    return std::system(cmd.c_str());
  }
  fs::path dir_;
};

TEST_F(PackTool, KeysAreSortedPathsBelowTheFolderWithoutHiddenFiles) {
  ASSERT_EQ(run(dir_ / "ui", dir_ / "table.cpp"), 0);
  const std::string out = testing::text_of(testing::read_file(dir_ / "table.cpp"));
  // The quoted name must appear with each double quote written as the octal escape \042. Its
  // length 8 counts the decoded characters: slash, quote, q, quote and .txt.
  const std::size_t quoted = out.find("std::string_view(\"/\\042q\\042.txt\", 8)");
  const std::size_t empty = out.find("std::string_view(\"/empty.txt\", 10)");
  const std::size_t index = out.find("std::string_view(\"/index.html\", 11)");
  const std::size_t css = out.find("std::string_view(\"/sub/deep/x.css\", 15)");
  ASSERT_NE(quoted, std::string::npos) << out;
  ASSERT_NE(empty, std::string::npos);
  ASSERT_NE(index, std::string::npos);
  ASSERT_NE(css, std::string::npos);
  // Keys sort bytewise, and a double quote sorts before lowercase letters, so the quoted file
  // comes first.
  EXPECT_TRUE(quoted < empty && empty < index && index < css);
  EXPECT_EQ(out.find("gitkeep"), std::string::npos);
  EXPECT_EQ(out.find("config\""), std::string::npos);
  // The table has four entries, because neither hidden file is counted.
  EXPECT_NE(out.find("kEntries[4]"), std::string::npos);
}

TEST_F(PackTool, MissingFolderFailsTheBuild) {
  // A failed run must also leave no partial output file behind.
  EXPECT_NE(run(dir_ / "no-such-folder", dir_ / "table.cpp"), 0);
  EXPECT_FALSE(fs::exists(dir_ / "table.cpp"));
}

}  // namespace
}  // namespace vantrel::config
