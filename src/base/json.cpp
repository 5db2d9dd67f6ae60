/*
 * Stores a JSON value as a tagged variant and supplies its reader and its compact writer. Reading
 * hands padded text to simdjson's DOM parser and converts the tree recursively into JsonValue.
 * Along the way it packs all-byte integer arrays into Bytes and merges repeated object keys. A
 * number error triggers one retry with oversized integers rewritten as floats. Writing walks the
 * value recursively, appending to a string, with table-driven string escaping and byte-array
 * formatting. Equality treats Bytes and an Array of the same integers as equal, and compares
 * objects by key in any order.
 */
#include "base/json.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>
#include <system_error>
#include <unordered_map>

#include "text/utf8.h"

namespace vantrel::base {

JsonValue JsonValue::integer(std::int64_t i) {
  // Variant index 3 holds only negatives. Sending the rest through unsigned_integer makes
  // integer(5) and unsigned_integer(5) the same Unsigned value, so they compare equal.
  if (i < 0) return JsonValue(Storage(std::in_place_index<3>, i));
  return unsigned_integer(static_cast<std::uint64_t>(i));
}

const JsonValue* JsonValue::find_member(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const auto& [name, value] : as_object()) {
    // A linear byte comparison in stored order, so the first of any duplicate keys wins.
    if (name.size() == key.size() && std::memcmp(name.data(), key.data(), key.size()) == 0) return &value;
  }
  return nullptr;
}

JsonValue* JsonValue::find_member(std::string_view key) {
  // Shares the const lookup. Casting const away only hands back a pointer into this object, which
  // is non-const here.
  return const_cast<JsonValue*>(std::as_const(*this).find_member(key));
}

JsonValue& JsonValue::set_member(std::string_view key, JsonValue value) {
  // Any non-object, an array included, is replaced by an empty object and its contents are lost.
  if (!is_object()) value_.emplace<7>();
  // Only the first member with the key is replaced; later duplicates keep their values.
  if (JsonValue* existing = find_member(key)) {
    *existing = std::move(value);
    return *existing;
  }
  auto& members = as_object();
  members.emplace_back(std::string(key), std::move(value));
  // The returned reference points into the members vector, so a later append to this object can
  // reallocate it.
  return members.back().second;
}

const JsonValue* JsonValue::element(std::size_t index) const {
  if (!is_array() || index >= as_array().size()) return nullptr;
  return &as_array()[index];
}

JsonValue* JsonValue::element(std::size_t index) { return const_cast<JsonValue*>(std::as_const(*this).element(index)); }

namespace {

bool bytes_equal_array(const JsonValue::Bytes& bytes, const JsonValue::Array& array) {
  if (bytes.size() != array.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Every element must be of kind Unsigned, so an Array holding the Float 1.0 does not equal the
    // Bytes [1].
    if (array[i].kind() != JsonValue::Kind::Unsigned || array[i].as_unsigned() != bytes[i]) return false;
  }
  return true;
}

}  // namespace

bool operator==(const JsonValue& a, const JsonValue& b) {
  using Kind = JsonValue::Kind;
  // Bytes against Array compares contents in either order. Bytes against Bytes falls through to
  // the variant comparison at the end.
  if (a.kind() == Kind::Bytes && b.kind() == Kind::Array) return bytes_equal_array(a.as_bytes(), b.as_array());
  if (a.kind() == Kind::Array && b.kind() == Kind::Bytes) return bytes_equal_array(b.as_bytes(), a.as_array());
  if (a.kind() == Kind::Object && b.kind() == Kind::Object) {
    // Members compare by key, in any order.
    const auto& members = a.as_object();
    // After the sizes match, each member of a is looked up in b by key, and its value is compared
    // recursively through this operator.
    if (members.size() != b.as_object().size()) return false;
    return std::all_of(members.begin(), members.end(), [&](const JsonValue::Member& member) {
      const JsonValue* other = b.find_member(member.first);
      return other != nullptr && *other == member.second;
    });
  }
  // Everything else compares the variants. Different kinds are unequal, so Unsigned 1 differs from
  // Float 1.0. Arrays compare element by element through this operator.
  return a.value_ == b.value_;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

namespace dom = simdjson::dom;
using simdjson::error_code;

// Declared ahead because convert_array and convert_object recurse into it.
JsonValue convert(dom::element element);

// Arrays whose elements are all integers 0 to 255 are packed into bytes.
bool is_byte_element(dom::element element) {
  switch (element.type()) {
    case dom::element_type::INT64: {
      const std::int64_t i = element.get_int64().value_unsafe();
      return i >= 0 && i <= 255;
    }
    case dom::element_type::UINT64: return element.get_uint64().value_unsafe() <= 255;
    default: return false;
  }
}

JsonValue convert_array(dom::array array) {
  // An empty array starts as false, so [] stays an Array and never becomes an empty Bytes.
  bool bytes = array.begin() != array.end();
  for (dom::element child : array) {
    if (!is_byte_element(child)) {
      bytes = false;
      break;
    }
  }
  if (bytes) {
    JsonValue::Bytes packed;
    packed.reserve(array.size());
    for (dom::element child : array) {
      packed.push_back(static_cast<std::uint8_t>(child.type() == dom::element_type::INT64
                                                     ? child.get_int64().value_unsafe()
                                                     : child.get_uint64().value_unsafe()));
    }
    return JsonValue::bytes(std::move(packed));
  }
  JsonValue::Array items;
  items.reserve(array.size());
  for (dom::element child : array) items.push_back(convert(child));
  return JsonValue::array(std::move(items));
}

JsonValue convert_object(dom::object object) {
  JsonValue::Object members;
  members.reserve(object.size());
  // A repeated key keeps its first place and takes the later value; only large
  // objects pay for an index of their keys.
  constexpr std::size_t kLinearLimit = 16;
  // Maps key views into the strings already stored in members. It is filled only once the object
  // holds kLinearLimit distinct keys.
  std::unordered_map<std::string_view, std::size_t> index;
  for (dom::key_value_pair field : object) {
    std::size_t found = members.size();
    // Below 16 stored keys a linear scan is used. When a field arrives with 16 already stored, the
    // index is built from all of them, then kept current at the append below.
    if (members.size() < kLinearLimit) {
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == field.key) {
          found = i;
          break;
        }
      }
    } else {
      if (index.empty()) {
        for (std::size_t i = 0; i < members.size(); ++i) index.emplace(members[i].first, i);
      }
      if (auto it = index.find(field.key); it != index.end()) found = it->second;
    }
    if (found < members.size()) {
      // Overwrites in place, so {"a":1,"b":2,"a":3} becomes [("a",3),("b",2)].
      members[found].second = convert(field.value);
      continue;
    }
    // The reserve above keeps the keys in place for the index.
    members.emplace_back(std::string(field.key), convert(field.value));
    // Only once the index exists; before that the linear scan finds new keys.
    if (!index.empty()) index.emplace(members.back().first, members.size() - 1);
  }
  return JsonValue::object(std::move(members));
}

JsonValue convert(dom::element element) {
  switch (element.type()) {
    case dom::element_type::ARRAY: return convert_array(element.get_array().value_unsafe());
    case dom::element_type::OBJECT: return convert_object(element.get_object().value_unsafe());
    case dom::element_type::INT64: return JsonValue::integer(element.get_int64().value_unsafe());
    case dom::element_type::UINT64: return JsonValue::unsigned_integer(element.get_uint64().value_unsafe());
    case dom::element_type::DOUBLE: return JsonValue::floating(element.get_double().value_unsafe());
    case dom::element_type::STRING: return JsonValue::string(std::string(element.get_string().value_unsafe()));
    case dom::element_type::BOOL: return JsonValue::boolean(element.get_bool().value_unsafe());
    case dom::element_type::NULL_VALUE: return JsonValue::null();
  }
  // Reached only for a type outside the switch, which gives null.
  return JsonValue::null();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The reader refuses integers beyond 64 bits; JSON readers commonly take them
// as doubles. Rewrites each such integer with a ".0" so that it reads as one;
// nothing when there is none.
std::optional<std::string> widen_big_integers(std::string_view text) {
  std::string out;
  bool changed = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // String literals are copied whole. Each backslash skips the next byte, so an escaped quote
    // does not end the literal.
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
      // The min caps j when a string is unterminated or ends on a backslash that stepped past the
      // end.
      j = std::min(j + 1, text.size());
      out.append(text, i, j - i);
      i = j;
      continue;
    }
    if (c != '-' && !is_digit(c)) {
      out += c;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < text.size() && (is_digit(text[j]) || std::strchr("+-.eE", text[j]) != nullptr)) ++j;
    const std::string_view token = text.substr(i, j - i);
    out += token;
    i = j;
    const bool negative = token.front() == '-';
    const std::string_view digits = token.substr(negative ? 1 : 0);
    // Tokens with a '.', 'e' or inner sign are left as written, and a lone "-" is skipped.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) continue;
    std::errc ec;
    // For example, "18446744073709551616" overflows uint64 and "-9223372036854775809" overflows
    // int64. Each gets ".0" appended, so the retry reads it as a double.
    if (negative) {
      std::int64_t v;
      ec = std::from_chars(token.data(), token.data() + token.size(), v).ec;
    } else {
      std::uint64_t v;
      ec = std::from_chars(token.data(), token.data() + token.size(), v).ec;
    }
    if (ec == std::errc::result_out_of_range) {
      out += ".0";
      changed = true;
    }
  }
  // Nothing widened means the retry is skipped and the first error stands.
  if (!changed) return std::nullopt;
  return out;
}

std::expected<JsonValue, std::string> parse_padded(const char* data, std::size_t size) {
  dom::parser parser;
  dom::element root;
  // Passing false stops simdjson from copying the input. The data must already have
  // SIMDJSON_PADDING readable bytes after size, which both callers provide.
  error_code err = parser.parse(data, size, false).get(root);
  // Only a number error retries, at most once, on a freshly padded copy. If the retry fails too,
  // its error is the one returned.
  if (err == simdjson::NUMBER_ERROR) {
    if (auto widened = widen_big_integers(std::string_view(data, size))) {
      simdjson::padded_string padded(*widened);
      err = parser.parse(padded).get(root);
    }
  }
  if (err) return std::unexpected(std::string(simdjson::error_message(err)));
  // convert copies every string and number out, so the result outlives the local parser and its
  // tree.
  return convert(root);
}

}  // namespace

std::expected<JsonValue, std::string> parse_json(std::string_view text) {
  // Copies the text into a buffer with the padding the parser needs.
  simdjson::padded_string padded(text);
  return parse_padded(padded.data(), padded.size());
}

std::expected<JsonValue, std::string> parse_json_in_place(std::string& buffer) {
  const std::size_t size = buffer.size();
  // Adds the padding to the caller's own buffer instead of copying it.
  buffer.append(simdjson::SIMDJSON_PADDING, ' ');
  auto result = parse_padded(buffer.data(), size);
  // The size is restored whether or not parsing succeeded.
  buffer.resize(size);
  return result;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

constexpr char kHex[] = "0123456789abcdef";

// 0: copied as it is; 1: needs an escape; 2: starts a multi-byte sequence.
constexpr std::array<std::uint8_t, 256> kStringClass = [] {
  std::array<std::uint8_t, 256> table{};
  // Bytes 0x00 to 0x1f are escaped, while 0x7f counts as class 0 and is copied unchanged.
  for (int c = 0; c < 0x20; ++c) table[c] = 1;
  table['"'] = 1;
  table['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c) table[c] = 2;
  return table;
}();

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: {
      char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, 6);
    }
  }
}

}  // namespace

void write_json_string(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t run = i;
    while (run < s.size() && kStringClass[static_cast<unsigned char>(s[run])] == 0) ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (kStringClass[c] == 1) {
      append_escape(out, c);
      ++i;
      continue;
    }
    bool valid = false;
    // The cursor moves on by the length utf8_sequence reports, whether the sequence is valid or
    // not. An invalid one costs a single replacement character.
    const std::size_t len = text::utf8_sequence(s, i, valid);
    if (valid) {
      out.append(s.data() + i, len);
    } else {
      out += text::kReplacement;
    }
    i += len;
  }
  out += '"';
}

namespace {

// Each byte as its decimal digits followed by a comma, four characters apart.
struct ByteDigits {
  std::array<char, 4 * 256> text{};
  std::array<std::uint8_t, 256> length{};
};

constexpr ByteDigits kByteDigits = [] {
  ByteDigits table{};
  for (int b = 0; b < 256; ++b) {
    char* p = &table.text[4 * b];
    int n = 0;
    // Leading zeros are dropped: 7 is stored as "7," (length 2), 42 as "42," (3) and 255 as "255,"
    // (4).
    if (b >= 100) p[n++] = static_cast<char>('0' + b / 100);
    if (b >= 10) p[n++] = static_cast<char>('0' + b / 10 % 10);
    p[n++] = static_cast<char>('0' + b % 10);
    p[n++] = ',';
    table.length[b] = static_cast<std::uint8_t>(n);
  }
  return table;
}();

void append_float(std::string& out, double d) {
  // NaN and the infinities are written as null.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  char buf[32];
  // With no precision given, to_chars writes the shortest form that reads back to the same double.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  (void)ec;
  std::string_view text(buf, static_cast<std::size_t>(end - buf));
  out += text;
  // A float like 3.0 prints as "3" and becomes "3.0", while "1e+20" already has an exponent and is
  // left as it is.
  if (text.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <class Int>
void append_integer(std::string& out, Int v) {
  // 24 characters hold the 20 digits of the largest uint64, or the sign and 19 digits of the
  // smallest int64.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, static_cast<std::size_t>(end - buf));
}

void append_value(std::string& out, const JsonValue& value, bool sort_keys) {
  using Kind = JsonValue::Kind;
  switch (value.kind()) {
    case Kind::Null: out += "null"; return;
    case Kind::Boolean: out += value.as_bool() ? "true" : "false"; return;
    case Kind::Unsigned: append_integer(out, value.as_unsigned()); return;
    case Kind::Negative: append_integer(out, value.as_negative()); return;
    case Kind::Float: append_float(out, value.as_float()); return;
    case Kind::String: write_json_string(out, value.as_string()); return;
    case Kind::Bytes: append_byte_array(out, value.as_bytes()); return;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const JsonValue& item : value.as_array()) {
        if (!first) out += ',';
        first = false;
        append_value(out, item, sort_keys);
      }
      out += ']';
      return;
    }
    case Kind::Object: {
      const auto& members = value.as_object();
      // Pointers let the sort reorder members without copying them or changing the value.
      std::vector<const JsonValue::Member*> order;
      order.reserve(members.size());
      for (const auto& member : members) order.push_back(&member);
      if (sort_keys) {
        // std::string's operator< compares bytes. The stable sort keeps members with equal keys in
        // their stored order.
        std::stable_sort(order.begin(), order.end(),
                         [](const JsonValue::Member* a, const JsonValue::Member* b) { return a->first < b->first; });
      }
      out += '{';
      bool first = true;
      for (const JsonValue::Member* member : order) {
        if (!first) out += ',';
        first = false;
        write_json_string(out, member->first);
        out += ':';
        append_value(out, member->second, sort_keys);
      }
      out += '}';
      return;
    }
  }
}

}  // namespace

void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes) {
  // Handled apart because with no bytes p[-1] would overwrite the opening bracket.
  if (bytes.empty()) {
    out += "[]";
    return;
  }
  const std::size_t start = out.size();
  // Room for the widest form ("255," per byte) plus the brackets; trimmed after.
  out.resize(start + 1 + 4 * bytes.size());
  char* p = out.data() + start;
  *p++ = '[';
  for (std::uint8_t b : bytes) {
    // Always copies 4 bytes. The extras are overwritten by the next entry or cut by the final
    // resize. Each entry starts at most 4 bytes past the last, so the copies stay inside the room
    // reserved.
    std::memcpy(p, &kByteDigits.text[4 * b], 4);
    p += kByteDigits.length[b];
  }
  p[-1] = ']';  // over the last comma
  out.resize(static_cast<std::size_t>(p - out.data()));
}

void append_compact_json(std::string& out, const JsonValue& value, bool sort_keys) {
  append_value(out, value, sort_keys);
}

std::string to_compact_json(const JsonValue& value, bool sort_keys) {
  std::string out;
  append_value(out, value, sort_keys);
  return out;
}

}  // namespace vantrel::base
