/*
 * Checks that profile_folder_problem creates a missing folder together with its parents, accepts
 * one that already exists, and returns the system's error text when the path or one of its parents
 * is a regular file. All cases share one temporary root, which is removed at the end.
 */
#include "shell/core/profile_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vantrel::shell {
namespace {

TEST(ProfileFolder, MadeWhenMissingAndTheReasonWhenItCannotBe) {
  char pattern[] = "/tmp/vantrel-profile-XXXXXX";
  ASSERT_TRUE(mkdtemp(pattern));
  const std::string root = pattern;
  // A regular file in the root lets two cases meet "Not a directory", once as the folder itself
  // and once as its parent.
  std::ofstream(root + "/a file") << "x";
  struct Case {
    std::string folder;
    std::optional<std::string> problem;
  };
  const Case cases[] = {
      {root + "/data/vantrel", std::nullopt},  // made, parents too
      {root + "/data/vantrel", std::nullopt},  // there already
      {root + "/a file", "Not a directory"},
      {root + "/a file/vantrel", "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(profile_folder_problem(c.folder), c.problem);
  }
  struct stat st;
  // Reporting no problem is not enough on its own: this checks that the first two cases really
  // left a directory behind.
  EXPECT_EQ(stat((root + "/data/vantrel").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
}  // namespace vantrel::shell
