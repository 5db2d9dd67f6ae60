/*
 * Tests passing a byte body through a message. OutgoingBody::make is told the size, takes the
 * bytes in appends, and after finish yields an inline GVariant byte array and a descriptor list.
 * IncomingBody::take rebuilds the body from that pair and offers size, copy_to and view. Bodies up
 * to kInlineBodyLimit travel inline; larger ones go in a memory file, and take removes that file's
 * descriptor from the list.
 */
#include "shell/bridge/message_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "shell/bridge/bridge_messages.h"

namespace vantrel::shell {
namespace {

// Bytes count up from 3 and wrap past 255, so misplaced bytes show.
std::vector<std::uint8_t> counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{3});
  return bytes;
}

// A body written in two pieces arrives whole, inside the message up to the
// limit and in a memory file past it; what arrives leaves no descriptor behind.
TEST(MessageBody, ArrivesWholeInsideOrBesideTheMessage) {
  struct Case {
    std::size_t size;
    bool in_file;
  };
  // Sizes lie on both sides of the limit, including 0 and the limit itself.
  for (const Case c : {Case{0, false}, Case{1, false}, Case{kInlineBodyLimit, false}, Case{kInlineBodyLimit + 1, true},
                       Case{3 * kInlineBodyLimit, true}}) {
    SCOPED_TRACE(c.size);
    const std::vector<std::uint8_t> bytes = counting(c.size);
    auto out = OutgoingBody::make(bytes.size(), "test");
    ASSERT_TRUE(out) << out.error();
    // For size 1, half is 0, so the first append is empty.
    const std::size_t half = bytes.size() / 2;
    ASSERT_TRUE(out->append({bytes.data(), half}));
    ASSERT_TRUE(out->append({bytes.data() + half, bytes.size() - half}));
    ASSERT_TRUE(out->finish());

    // ref_sink takes the variant's floating reference so OwnedVariant owns it.
    OwnedVariant value(g_variant_ref_sink(out->inline_value()));
    auto fds = out->descriptors();
    ASSERT_TRUE(fds) << fds.error();
    // The descriptor list is present only when the body went to a file.
    EXPECT_EQ(static_cast<bool>(*fds), c.in_file);
    // In the file case the inline array is empty.
    EXPECT_EQ(g_variant_n_children(value.get()), c.in_file ? 0u : c.size);

    auto in = IncomingBody::take(value.get(), fds->get());
    ASSERT_TRUE(in) << in.error();
    if (*fds) {
      EXPECT_EQ(g_unix_fd_list_get_length(fds->get()), 0) << "the descriptor is taken out of the message";
    }
    ASSERT_EQ(in->size().value_or(0), c.size);
    std::vector<std::uint8_t> copy(c.size);
    ASSERT_TRUE(in->copy_to(copy));
    EXPECT_EQ(copy, bytes);
    auto view = in->view();
    ASSERT_TRUE(view) << view.error();
    EXPECT_TRUE(std::equal(view->begin(), view->end(), bytes.begin(), bytes.end()));
  }
}

TEST(MessageBody, RefusesABodyInBothPlacesOrInNone) {
  const std::vector<std::uint8_t> bytes = counting(kInlineBodyLimit + 10);
  auto out = OutgoingBody::make(bytes.size(), "test");
  ASSERT_TRUE(out && out->append(bytes) && out->finish());
  auto fds = out->descriptors();
  ASSERT_TRUE(fds && *fds);
  const std::uint8_t three[] = {1, 2, 3};
  // Three inline bytes sit beside a descriptor, so this body is in both places.
  OwnedVariant value(g_variant_ref_sink(g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, three, 3, 1)));
  EXPECT_FALSE(IncomingBody::take(value.get(), fds->get()));
  EXPECT_FALSE(IncomingBody::take(nullptr, nullptr));
}

}  // namespace
}  // namespace vantrel::shell
