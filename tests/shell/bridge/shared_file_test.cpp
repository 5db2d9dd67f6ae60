/*
 * Tests SharedFile, a memory file that takes appended bytes and is then sealed. Once sealed,
 * SealedView::map gives a view of it, while appends, truncation and reads longer than the file
 * fail. adopt of a duplicated descriptor stands for the receiving process.
 */
#include "shell/bridge/shared_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

namespace vantrel::shell {
namespace {

TEST(SharedFile, CarriesItsBytesSealed) {
  auto file = SharedFile::create("test");
  ASSERT_TRUE(file) << file.error();
  // The file gets 70000 + 3 bytes, so the last byte of first sits at 69999 and second starts at
  // 70000.
  std::vector<std::uint8_t> first(70000, 7), second = {1, 2, 3};
  ASSERT_TRUE(file->append(first));
  ASSERT_TRUE(file->append(second));
  ASSERT_TRUE(file->append({}));
  EXPECT_FALSE(file->sealed());
  EXPECT_FALSE(SealedView::map(*file)) << "an unsealed file could shrink under the mapping";
  ASSERT_TRUE(file->seal());
  EXPECT_TRUE(file->sealed());

  // The other process's view: a descriptor of its own.
  SharedFile received = SharedFile::adopt(dup(file->fd()));
  EXPECT_EQ(received.size().value(), 70003u);
  auto view = SealedView::map(received);
  ASSERT_TRUE(view) << view.error();
  ASSERT_EQ(view->bytes().size(), 70003u);
  EXPECT_EQ(view->bytes()[69999], 7);
  EXPECT_EQ(view->bytes()[70002], 3);
  std::vector<std::uint8_t> copy(70003);
  ASSERT_TRUE(received.read_into(copy));
  EXPECT_EQ(copy[70000], 1);

  // Nobody changes it any more.
  EXPECT_FALSE(file->append(second));
  // Truncating through the receiver's own descriptor fails as well.
  EXPECT_NE(ftruncate(received.fd(), 10), 0);
  std::vector<std::uint8_t> too_long(70004);
  EXPECT_FALSE(received.read_into(too_long));
}

// A sealed empty file still maps, to an empty view.
TEST(SharedFile, EmptyFileMapsToNothing) {
  auto file = SharedFile::create("empty");
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->seal());
  auto view = SealedView::map(*file);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->bytes().empty());
}

}  // namespace
}  // namespace vantrel::shell
