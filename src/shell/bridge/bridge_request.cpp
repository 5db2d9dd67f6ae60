/*
 * Decodes one call body from the bridge script: a four-byte little-endian header length, a JSON
 * header, then byte buffers consumed in the order the header's "blobs" list names them. A raw call
 * takes its single buffer as the whole argument. Otherwise each buffer replaces the null slot that
 * its path leads to inside the "args" value. Every malformed case returns a text for the page
 * instead of a request.
 */
#include "shell/bridge/bridge_request.h"

#include <cstring>
#include <limits>

namespace vantrel::shell {
namespace {

using base::JsonValue;

std::optional<std::string> text_member(const JsonValue& header, std::string_view key) {
  const JsonValue* v = header.find_member(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

// Anything not of the Unsigned kind, or above the 32-bit maximum of 4294967295, yields nothing,
// and the call is refused for lacking its ids.
std::optional<std::uint32_t> id_member(const JsonValue& header, std::string_view key) {
  const JsonValue* v = header.find_member(key);
  if (!v || v->kind() != JsonValue::Kind::Unsigned || v->as_unsigned() > std::numeric_limits<std::uint32_t>::max())
    return std::nullopt;
  return static_cast<std::uint32_t>(v->as_unsigned());
}

std::optional<std::uint64_t> unsigned_value(const JsonValue& v) {
  if (v.kind() == JsonValue::Kind::Unsigned) return v.as_unsigned();
  return std::nullopt;
}

// Walks `path` (object keys and array indices) from `root`; nothing when the
// path does not lead to a slot the script left for a buffer.
JsonValue* slot_at(JsonValue& root, const JsonValue& path) {
  JsonValue* at = &root;
  auto step = [&](const JsonValue& part) -> bool {
    if (part.is_string()) {
      at = at->find_member(part.as_string());
    } else if (auto index = unsigned_value(part)) {
      at = at->element(static_cast<std::size_t>(*index));
    } else {
      at = nullptr;
    }
    return at != nullptr;
  };
  if (path.is_bytes()) {  // a path of small indices reads back as bytes
    for (std::uint8_t index : path.as_bytes())
      if (!step(JsonValue::unsigned_integer(index))) return nullptr;
  } else if (path.is_array()) {
    for (const JsonValue& part : path.as_array())
      if (!step(part)) return nullptr;
  } else {
    return nullptr;
  }
  // Only a null slot may take a buffer, so a path that ends on an existing value refuses the call.
  return at->is_null() ? at : nullptr;
}

struct BlobPlace {
  const JsonValue* path;
  std::uint64_t length;
};

std::optional<std::vector<BlobPlace>> blob_places(const JsonValue& header) {
  std::vector<BlobPlace> places;
  const JsonValue* blobs = header.find_member("blobs");
  // A missing "blobs" member, or an empty byte value in its place, means the call carries no
  // buffers.
  if (!blobs) return places;
  if (blobs->is_bytes() && blobs->as_bytes().empty()) return places;
  if (!blobs->is_array()) return std::nullopt;
  for (const JsonValue& blob : blobs->as_array()) {
    const JsonValue* path = blob.element(0);
    const JsonValue* length = blob.element(1);
    // Each entry needs a path at index 0 and an unsigned length at index 1. Further elements are
    // ignored, and the path's shape is only checked later by slot_at.
    if (!path || !length || !unsigned_value(*length)) return std::nullopt;
    places.push_back({path, *unsigned_value(*length)});
  }
  return places;
}

}  // namespace

std::expected<BridgeRequest, std::string> decode_bridge_request(std::span<const std::uint8_t> body) {
  using std::unexpected;
  if (body.size() < 4) return unexpected("the call's body is too short for its header length");
  std::uint32_t header_length = static_cast<std::uint32_t>(body[0]) | static_cast<std::uint32_t>(body[1]) << 8 |
                                static_cast<std::uint32_t>(body[2]) << 16 | static_cast<std::uint32_t>(body[3]) << 24;
  // Compared against size - 4, which cannot underflow after the check above, so no sum wraps.
  // Example: a 10-byte body passes with header length 6 and fails with 7.
  if (header_length > body.size() - 4) return unexpected("the call's header is longer than its body");
  std::string header_text(reinterpret_cast<const char*>(body.data() + 4), header_length);
  auto header = base::parse_json_in_place(header_text);
  if (!header) return unexpected("the call's header is no JSON: " + header.error());
  if (!header->is_object()) return unexpected("the call's header is no JSON object");

  BridgeRequest request;
  auto command = text_member(*header, "cmd");
  auto callback = id_member(*header, "cb");
  auto error = id_member(*header, "err");
  auto places = blob_places(*header);
  // All four members are read before either check, so a call with both a missing id and a bad blob
  // list reports the missing id.
  if (!command || !callback || !error) return unexpected("the call's header lacks its command name or ids");
  if (!places) return unexpected("the call's header lists its byte buffers wrongly");
  request.command = std::move(*command);
  request.callback_id = *callback;
  request.error_id = *error;

  std::span<const std::uint8_t> rest = body.subspan(4 + header_length);
  // Hands out buffers front to back from whatever follows the header, checking each length against
  // what remains. Buffers of 3 and 5 bytes need at least 8 bytes after the header, and bytes left
  // over at the end are not an error.
  auto take = [&rest](std::uint64_t length) -> std::optional<std::vector<std::uint8_t>> {
    if (length > rest.size()) return std::nullopt;
    std::vector<std::uint8_t> bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    rest = rest.subspan(static_cast<std::size_t>(length));
    return bytes;
  };
  constexpr const char* kShortBuffer = "a byte buffer of the call is longer than the rest of its body";

  const JsonValue* raw = header->find_member("raw");
  // Only a raw member that is boolean true takes this path; any other raw value falls through to
  // the argument path.
  if (raw && raw->is_bool() && raw->as_bool()) {
    if (places->size() != 1) return unexpected("a call with raw bytes carries exactly one buffer");
    auto bytes = take((*places)[0].length);
    if (!bytes) return unexpected(kShortBuffer);
    request.args = RawBytes{std::move(*bytes)};
    return request;
  }

  JsonValue* args = header->find_member("args");
  if (!args) return unexpected("the call's header has no arguments");
  // The arguments are moved out of the header, and each buffer is then written into this copy in
  // blob order.
  JsonValue root = std::move(*args);
  for (const BlobPlace& place : *places) {
    JsonValue* slot = slot_at(root, *place.path);
    if (!slot) return unexpected("a byte buffer of the call has no place in its arguments");
    auto bytes = take(place.length);
    if (!bytes) return unexpected(kShortBuffer);
    *slot = JsonValue::bytes(std::move(*bytes));
  }
  request.args = std::move(root);
  return request;
}

}  // namespace vantrel::shell
