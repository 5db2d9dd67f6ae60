// The body of a call or an answer on its way between the web process and the
// app: inside the message as an "ay" value when it is short, in a sealed
// memory file beside the message when it is long (bridge_messages.h). GLib
// and GIO only: both processes use it.
#pragma once

#include <gio/gunixfdlist.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/bridge/shared_file.h"
#include "shell/core/glib_owner.h"

namespace vantrel::shell {

using OwnedVariant = Owned<GVariant, g_variant_unref>;

// Whether a body of this size travels inside its message.
bool travels_inline(std::size_t size);

// A body being written, of a size known up front.
class OutgoingBody {
 public:
  static std::expected<OutgoingBody, std::string> make(std::size_t size, const char* file_name);

  std::expected<void, std::string> append(std::span<const std::uint8_t> bytes);
  // Done writing: a memory file is sealed.
  std::expected<void, std::string> finish();

  // What the message carries: the "ay" value (empty when the body is in a
  // file), and the descriptors (none when it is inline). Each gives a new
  // value for every call; the descriptor list holds its own copy.
  GVariant* inline_value() const;
  std::expected<Ref<GUnixFDList>, std::string> descriptors() const;

 private:
  OutgoingBody() = default;
  std::vector<std::uint8_t> inline_;
  std::optional<SharedFile> file_;
};

// A body as it arrived: the message's "ay" value, or its one memory file,
// taken out of the message so that a call that waits for its answer holds no
// descriptor of it. Read it either way, once.
class IncomingBody {
 public:
  // `value` is the "ay" of the message's parameters; `fds` its descriptors.
  static std::expected<IncomingBody, std::string> take(GVariant* value, GUnixFDList* fds);

  std::expected<std::size_t, std::string> size() const;
  // Copies the whole body into `out`, which has room for exactly size() bytes.
  std::expected<void, std::string> copy_to(std::span<std::uint8_t> out) const;
  // The bytes in place: a memory file is mapped and its descriptor closed.
  // The view lives as long as this body.
  std::expected<std::span<const std::uint8_t>, std::string> view();

 private:
  IncomingBody() = default;
  std::span<const std::uint8_t> inline_bytes() const;

  OwnedVariant value_;
  std::optional<SharedFile> file_;
  std::optional<SealedView> view_;
};

}  // namespace vantrel::shell
