#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "shell/byte_list_scan.h"

namespace vantrel::shell {
namespace {

// Both block widths on random lists: every byte read is its element's, the
// reading stops at an element's first character, and an element that is no
// byte is refused or left unread.
TEST(ByteBlocks, ReadTheWritersFormAtEitherWidth) {
  std::vector<BlockWidth> widths = {BlockWidth::Sse2};
  if (processor_has_avx2()) widths.push_back(BlockWidth::Avx2);
  const std::vector<std::string> not_bytes = {"256", "999", "1000", "01", "00", "", "-1", "7.", " 7", "12345"};
  std::mt19937 rng(7);
  for (BlockWidth width : widths) {
    for (int round = 0; round < 2000; ++round) {
      SCOPED_TRACE(::testing::Message() << "width " << static_cast<int>(width) << " round " << round);
      std::vector<std::string> elements;
      std::vector<std::size_t> starts;
      std::string text = "[" + std::string(rng() % 8, '[');
      const std::size_t count = 1 + rng() % 300;
      const std::size_t spoiled = rng() % 2 ? rng() % count : count;
      for (std::size_t i = 0; i < count; ++i) {
        elements.push_back(i == spoiled ? not_bytes[rng() % not_bytes.size()] : std::to_string(rng() % 256));
        starts.push_back(text.size());
        text += elements.back() + ",";
      }
      text.back() = ']';
      const std::size_t list_end = text.size() - 1;
      text += std::string(rng() % 80, '}');
      std::vector<char> out(text.size() / 2 + 1);
      const char* first = text.data() + starts[0];
      if (first - text.data() < 4) continue;
      ByteBlocks read = read_byte_blocks(text.data(), first, text.data() + text.size(), out.data(), width);
      if (read.refused) {
        EXPECT_LT(spoiled, count);
        continue;
      }
      const std::size_t done = static_cast<std::size_t>(read.out - out.data());
      ASSERT_LE(done, spoiled);
      ASSERT_LT(done, count);
      EXPECT_EQ(read.next, text.data() + starts[done]);
      for (std::size_t i = 0; i < done; ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]), std::stoul(elements[i]));
      // Only the last characters of the list are left unread when nothing
      // stops it: those of the block with the bracket, or too few for a block.
      if (spoiled == count) {
        EXPECT_LT(list_end - starts[done], 64u + 4u);
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::shell
