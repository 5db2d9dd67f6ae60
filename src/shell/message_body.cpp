/*
 * Carries a message body in one of two ways: inline, as a byte array inside the message, or, above
 * kInlineBodyLimit, in a shared file whose descriptor travels beside it. The sender picks the way
 * with make, fills with append, seals with finish, then reads inline_value and descriptors; take
 * accepts exactly one form and bytes reads whichever it kept.
 */
#include "shell/message_body.h"

#include <unistd.h>

#include <utility>

#include "shell/bridge_messages.h"

namespace vantrel::shell {

// A body of exactly the limit still travels inline.
bool travels_inline(std::size_t size) { return size <= kInlineBodyLimit; }

std::expected<OutgoingBody, std::string> OutgoingBody::make(std::size_t size, const char* file_name) {
  OutgoingBody body;
  if (travels_inline(size)) {
    // Only a hint: append grows the vector if more bytes arrive.
    body.inline_.reserve(size);
    return body;
  }
  auto file = SharedFile::create(file_name);
  if (!file) return std::unexpected(file.error());
  body.file_ = std::move(*file);
  return body;
}

std::expected<void, std::string> OutgoingBody::append(std::span<const std::uint8_t> bytes) {
  if (file_) return file_->append(bytes);
  inline_.insert(inline_.end(), bytes.begin(), bytes.end());
  return {};
}

std::expected<void, std::string> OutgoingBody::finish() {
  if (file_) return file_->seal();
  return {};
}

GVariant* OutgoingBody::inline_value() const {
  // On the file route inline_ stays empty, giving the zero-element array that take accepts beside
  // a descriptor.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, inline_.data(), inline_.size(), 1);
}

std::expected<Ref<GUnixFDList>, std::string> OutgoingBody::descriptors() const {
  // An inline body sends no descriptor list.
  if (!file_) return Ref<GUnixFDList>();
  auto fds = Ref<GUnixFDList>::adopt(g_unix_fd_list_new());
  GError* raw_error = nullptr;
  if (g_unix_fd_list_append(fds.get(), file_->fd(), &raw_error) < 0) {
    OwnedError error(raw_error);
    return std::unexpected(std::string(error->message));
  }
  return fds;
}

std::expected<IncomingBody, std::string> IncomingBody::take(GVariant* value, GUnixFDList* fds) {
  IncomingBody body;
  if (value) body.value_.reset(g_variant_ref(value));
  gint count = 0;
  // Stealing hands every descriptor to this code, so each goes straight to SharedFile::adopt;
  // g_free frees only the array.
  gint* taken = fds ? g_unix_fd_list_steal_fds(fds, &count) : nullptr;
  std::vector<SharedFile> files;
  for (gint i = 0; i < count; ++i) files.push_back(SharedFile::adopt(taken[i]));
  g_free(taken);
  if (files.empty()) {
    if (!value) return std::unexpected(std::string("the body is missing"));
    return body;
  }
  // More than one descriptor, or a descriptor plus a non-empty inline array, is refused; a null
  // value beside one file passes.
  if (files.size() != 1 || (value && g_variant_n_children(value) != 0))
    return std::unexpected(std::string("the body came both in the message and beside it"));
  auto view = SealedView::map(files.front());
  if (!view) return std::unexpected(view.error());
  // The empty array is dropped so that bytes reads the mapped view.
  body.value_.reset();
  body.view_ = std::move(*view);
  return body;
}

std::span<const std::uint8_t> IncomingBody::bytes() const {
  if (view_) return view_->bytes();
  if (!value_) return {};
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(value_.get(), &size, 1);
  return {static_cast<const std::uint8_t*>(data), size};
}

}  // namespace vantrel::shell
