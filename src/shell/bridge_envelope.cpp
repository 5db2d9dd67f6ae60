/*
 * Decodes a call's body (a 4-byte little-endian header length, a JSON header, then raw bytes) into
 * an envelope, and encodes answers the other way. Decoding parses the header, checks its key,
 * command and ids, then hands each raw run from the front of the remaining bytes either to the
 * null slot named in "blobs" or, when "raw" is true, to the args as a whole. Encoding walks the
 * answer's JSON once with AnswerSplitter, which copies it into a header and lifts long byte arrays
 * into a separate string. encode_answer_body then joins the kind letter, the header length, the
 * header and the bytes.
 */
#include "shell/bridge_envelope.h"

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

// Only an unsigned JSON number that fits in 32 bits is an id, so a negative id or 4294967296 gives
// nothing.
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
  // Only a null leaf counts as a slot, so a path that lands on real data is refused and that data
  // is never overwritten.
  return at->is_null() ? at : nullptr;
}

struct BlobPlace {
  const JsonValue* path;
  std::uint64_t length;
};

std::optional<std::vector<BlobPlace>> blob_places(const JsonValue& header) {
  std::vector<BlobPlace> places;
  const JsonValue* blobs = header.find_member("blobs");
  // A header without "blobs" means no raw bytes follow. An empty bytes value is taken as an empty
  // list as well.
  if (!blobs) return places;
  if (blobs->is_bytes() && blobs->as_bytes().empty()) return places;
  if (!blobs->is_array()) return std::nullopt;
  for (const JsonValue& blob : blobs->as_array()) {
    const JsonValue* path = blob.element(0);
    const JsonValue* length = blob.element(1);
    // Each entry needs a path and an unsigned length as its first two elements; any further
    // elements are ignored.
    if (!path || !length || !unsigned_value(*length)) return std::nullopt;
    places.push_back({path, *unsigned_value(*length)});
  }
  return places;
}

}  // namespace

std::optional<BridgeEnvelope> decode_bridge_envelope(std::span<const std::uint8_t> body) {
  if (body.size() < 4) return std::nullopt;
  std::uint32_t header_length = static_cast<std::uint32_t>(body[0]) | static_cast<std::uint32_t>(body[1]) << 8 |
                                static_cast<std::uint32_t>(body[2]) << 16 | static_cast<std::uint32_t>(body[3]) << 24;
  // This is checked against size minus 4, which is safe because the size is at least 4 here, so
  // adding 4 to header_length later cannot overflow.
  if (header_length > body.size() - 4) return std::nullopt;
  std::string header_text(reinterpret_cast<const char*>(body.data() + 4), header_length);
  std::optional<JsonValue> header = base::parse_json_in_place(header_text);
  if (!header || !header->is_object()) return std::nullopt;

  BridgeEnvelope envelope;
  auto key = text_member(*header, "key");
  auto command = text_member(*header, "cmd");
  auto callback = id_member(*header, "cb");
  auto error = id_member(*header, "err");
  auto places = blob_places(*header);
  // Key, cmd, cb and err must all be present and of the right type, and blobs must be well formed,
  // or the whole body is refused.
  if (!key || !command || !callback || !error || !places) return std::nullopt;
  envelope.invoke_key = std::move(*key);
  envelope.command = std::move(*command);
  envelope.callback_id = *callback;
  envelope.error_id = *error;

  std::span<const std::uint8_t> rest = body.subspan(4 + header_length);
  // Each take removes bytes from the front of rest, so runs are matched to places in the order
  // they are listed. A length larger than what remains refuses the body.
  auto take = [&rest](std::uint64_t length) -> std::optional<std::vector<std::uint8_t>> {
    if (length > rest.size()) return std::nullopt;
    std::vector<std::uint8_t> bytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(length));
    rest = rest.subspan(static_cast<std::size_t>(length));
    return bytes;
  };

  const JsonValue* raw = header->find_member("raw");
  // In raw mode the args are the one run of bytes with no JSON tree around them, and the header's
  // "args" member is not read.
  if (raw && raw->is_bool() && raw->as_bool()) {
    if (places->size() != 1) return std::nullopt;
    auto bytes = take((*places)[0].length);
    if (!bytes) return std::nullopt;
    envelope.args = shell::RawBytes{std::move(*bytes)};
    return envelope;
  }

  JsonValue* args = header->find_member("args");
  if (!args) return std::nullopt;
  JsonValue root = std::move(*args);
  for (const BlobPlace& place : *places) {
    // Slots are looked up in the tree while it is being filled. A filled slot is no longer null,
    // so a second place with the same path is refused.
    JsonValue* slot = slot_at(root, *place.path);
    auto bytes = take(place.length);
    if (!slot || !bytes) return std::nullopt;
    *slot = JsonValue::bytes(std::move(*bytes));
  }
  envelope.args = std::move(root);
  return envelope;
}

}  // namespace vantrel::shell

namespace vantrel::shell {
namespace {

// Arrays shorter than this stay in the JSON text; moving them costs more.
constexpr std::size_t kMinBinaryArray = 256;

// Walks the answer's JSON text once, copying it into the header and lifting
// long byte arrays out. Gives up (the caller sends the text as it is) on
// anything that is not well-formed JSON.
class AnswerSplitter {
 public:
  explicit AnswerSplitter(std::string_view text) : t_(text) {}

  // Succeeds only when a single value covers the whole text, with nothing but whitespace after it.
  bool run() {
    if (!value()) return false;
    skip_space();
    return at_ == t_.size();
  }

  std::string header;
  std::string blobs;
  std::string places;  // ",[path,length]" entries
  bool lifted = false;

 private:
  void skip_space() {
    while (at_ < t_.size() && (t_[at_] == ' ' || t_[at_] == '\n' || t_[at_] == '\r' || t_[at_] == '\t')) ++at_;
  }

  bool value() {
    skip_space();
    if (at_ >= t_.size()) return false;
    char c = t_[at_];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') return string_token(header);
    return scalar();
  }

  bool string_token(std::string& out) {
    std::size_t start = at_++;
    // A backslash skips the character after it, so an escaped quote does not end the string. A
    // text that ends inside a string fails.
    while (at_ < t_.size() && t_[at_] != '"') {
      if (t_[at_] == '\\') ++at_;
      ++at_;
    }
    if (at_ >= t_.size()) return false;
    ++at_;
    out.append(t_.substr(start, at_ - start));
    return true;
  }

  bool scalar() {
    std::size_t start = at_;
    while (at_ < t_.size() && std::strchr(",]} \n\r\t", t_[at_]) == nullptr) ++at_;
    if (at_ == start) return false;
    header.append(t_.substr(start, at_ - start));
    return true;
  }

  bool object() {
    header.push_back('{');
    ++at_;
    skip_space();
    if (at_ < t_.size() && t_[at_] == '}') {
      ++at_;
      header.push_back('}');
      return true;
    }
    for (;;) {
      skip_space();
      if (at_ >= t_.size() || t_[at_] != '"') return false;
      std::string key;
      if (!string_token(key)) return false;
      header += key;
      skip_space();
      if (at_ >= t_.size() || t_[at_] != ':') return false;
      ++at_;
      header.push_back(':');
      // path_ keeps the key as its quoted token, so the places list can write it out unchanged. A
      // failure leaves the path as it is, because the whole run is abandoned.
      path_.push_back(std::move(key));
      if (!value()) return false;
      path_.pop_back();
      skip_space();
      if (at_ >= t_.size()) return false;
      if (t_[at_] == '}') {
        ++at_;
        header.push_back('}');
        return true;
      }
      if (t_[at_] != ',') return false;
      ++at_;
      header.push_back(',');
    }
  }

  // A run of integers 0..255 separated by commas, up to the closing bracket;
  // false (and nothing consumed) when the array is anything else.
  bool byte_array() {
    // Reading starts just after '['. mark lets a refused array drop the bytes it already pushed.
    std::size_t i = at_ + 1;
    std::size_t mark = blobs.size();
    std::size_t count = 0;
    for (;;) {
      while (i < t_.size() && t_[i] == ' ') ++i;
      if (i >= t_.size() || t_[i] < '0' || t_[i] > '9') break;
      unsigned v = 0;
      std::size_t digits = 0;
      while (i < t_.size() && t_[i] >= '0' && t_[i] <= '9' && digits < 4) v = v * 10 + (t_[i++] - '0'), ++digits;
      // "007" has three digits and starts with '0', so it is refused as no JSON number; "0" on its
      // own passes.
      if (v > 255 || (digits > 1 && t_[i - digits] == '0')) break;
      blobs.push_back(static_cast<char>(v));
      ++count;
      while (i < t_.size() && t_[i] == ' ') ++i;
      if (i < t_.size() && t_[i] == ',') {
        ++i;
        continue;
      }
      // A shorter array, such as one with 255 elements, is left in the text, and array() then
      // reads it again as ordinary values.
      if (i < t_.size() && t_[i] == ']' && count >= kMinBinaryArray) {
        at_ = i + 1;
        places += lifted ? ",[[" : "[[";
        for (std::size_t p = 0; p < path_.size(); ++p) places += (p ? "," : "") + path_[p];
        places += "]," + std::to_string(count) + "]";
        // A null marks the place the lifted bytes go back to.
        header += "null";
        lifted = true;
        return true;
      }
      break;
    }
    blobs.resize(mark);
    return false;
  }

  bool array() {
    if (byte_array()) return true;
    header.push_back('[');
    ++at_;
    skip_space();
    if (at_ < t_.size() && t_[at_] == ']') {
      ++at_;
      header.push_back(']');
      return true;
    }
    for (std::size_t index = 0;; ++index) {
      // Indices are pushed as decimal text, so an element of "items" is written into places as
      // ["items",3].
      path_.push_back(std::to_string(index));
      if (!value()) return false;
      path_.pop_back();
      skip_space();
      if (at_ >= t_.size()) return false;
      if (t_[at_] == ']') {
        ++at_;
        header.push_back(']');
        return true;
      }
      if (t_[at_] != ',') return false;
      ++at_;
      header.push_back(',');
    }
  }

  std::string_view t_;
  std::size_t at_ = 0;
  std::vector<std::string> path_;  // JSON tokens: quoted keys and indices
};

}  // namespace

std::string encode_answer_body(bool success, std::string json) {
  const char kind = success ? 'o' : 'e';
  // A text under 512 characters cannot hold 256 elements, since each takes at least a digit and a
  // separator, so it is sent as it is.
  if (json.size() >= kMinBinaryArray * 2) {
    AnswerSplitter splitter(json);
    if (splitter.run() && splitter.lifted) {
      std::string head = "{\"value\":" + splitter.header + ",\"blobs\":[" + splitter.places + "]}";
      std::string body;
      body.reserve(6 + head.size() + splitter.blobs.size());
      body.push_back('b');
      body.push_back(kind);
      // The header length goes in little-endian, so 300 is written as 0x2C 0x01 0x00 0x00.
      auto n = static_cast<std::uint32_t>(head.size());
      for (int i = 0; i < 4; ++i) body.push_back(static_cast<char>(n >> (8 * i)));
      body += head;
      body += splitter.blobs;
      return body;
    }
  }
  // The fallback is the kind letter followed by the unchanged text. It is used for short texts,
  // text that is not JSON, and answers where nothing was lifted.
  json.insert(json.begin(), kind);
  return json;
}

}  // namespace vantrel::shell
