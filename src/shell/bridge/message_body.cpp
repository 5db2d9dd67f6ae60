/*
 * Writes and reads call and answer bodies in the two shapes the messages allow. An outgoing body
 * chooses its shape once, from the size given to make(): up to kInlineBodyLimit it gathers bytes
 * in a vector, and beyond that in a new memory file that finish() seals. An incoming body takes
 * ownership of every descriptor in the message's list. It accepts either the value alone, or
 * exactly one sealed file beside an empty "ay". It can then be copied out or mapped in place.
 */
#include "shell/bridge/message_body.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "shell/bridge/bridge_messages.h"

namespace vantrel::shell {

bool travels_inline(std::size_t size) { return size <= kInlineBodyLimit; }

std::expected<OutgoingBody, std::string> OutgoingBody::make(std::size_t size, const char* file_name) {
  OutgoingBody body;
  // The size only chooses the shape; append() does not compare the bytes written with it.
  if (travels_inline(size)) {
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
  // The vector's bytes are copied into the new floating value, so the body may go once the message
  // is made. An empty vector gives the empty "ay" that a file-borne body sends.
  return g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, inline_.data(), inline_.size(), 1);
}

std::expected<Ref<GUnixFDList>, std::string> OutgoingBody::descriptors() const {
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
  // Every descriptor is stolen, so each one is closed with its SharedFile even when the body is
  // then refused.
  gint* taken = fds ? g_unix_fd_list_steal_fds(fds, &count) : nullptr;
  std::vector<SharedFile> files;
  files.reserve(static_cast<std::size_t>(count));
  for (gint i = 0; i < count; ++i) files.push_back(SharedFile::adopt(taken[i]));
  g_free(taken);
  if (files.empty()) {
    if (!value) return std::unexpected(std::string("the body is missing"));
    return body;
  }
  if (files.size() != 1 || (value && g_variant_n_children(value) != 0))
    return std::unexpected(std::string("the body came both in the message and beside it"));
  // A file that could still change under the reader is refused now.
  if (!files.front().sealed()) return std::unexpected(std::string("the memory file is not sealed"));
  // The empty "ay" is let go so that only the file stands for the body.
  body.value_.reset();
  body.file_ = std::move(files.front());
  return body;
}

std::span<const std::uint8_t> IncomingBody::inline_bytes() const {
  if (!value_) return {};
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(value_.get(), &size, 1);
  return {static_cast<const std::uint8_t*>(data), size};
}

std::expected<std::size_t, std::string> IncomingBody::size() const {
  if (view_) return view_->bytes().size();
  if (file_) return file_->size();
  return inline_bytes().size();
}

std::expected<void, std::string> IncomingBody::copy_to(std::span<std::uint8_t> out) const {
  if (file_) return file_->read_into(out);
  std::span<const std::uint8_t> bytes = view_ ? view_->bytes() : inline_bytes();
  if (bytes.size() != out.size()) return std::unexpected(std::string("the body is not of the size asked for"));
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return {};
}

// Mapping replaces the file, so later size() and copy_to() calls read the mapping instead.
std::expected<std::span<const std::uint8_t>, std::string> IncomingBody::view() {
  if (file_) {
    auto mapped = SealedView::map(*file_);
    if (!mapped) return std::unexpected(mapped.error());
    view_ = std::move(*mapped);
    file_.reset();
  }
  return view_ ? view_->bytes() : inline_bytes();
}

}  // namespace vantrel::shell
