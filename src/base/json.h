// The JSON value that command arguments arrive as, its reader and its writers.
//
// Numbers keep the form they were written in: a non-negative integer is an
// unsigned 64-bit value, a negative integer a signed 64-bit value, anything with
// a fraction or an exponent (and an integer too large for 64 bits) a double;
// "-0" is the integer 0. Objects keep their members in order; the reader keeps one member per
// key (a repeated key keeps its first place and takes the later value), and
// find_member() returns the first member with the key.
//
// A `Bytes` value is a byte array that crossed the bridge in binary, or an array
// of integers 0 to 255 that the reader packed. It stands for exactly that JSON
// array: it is written as one, and every reader treats it as one ("sequence").
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel::base {

class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Negative, Float, String, Array, Object, Bytes };

  using Array = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Object = std::vector<Member>;
  using Bytes = std::vector<std::uint8_t>;

  JsonValue() = default;  // null

  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b) { return JsonValue(Storage(std::in_place_index<1>, b)); }
  static JsonValue unsigned_integer(std::uint64_t u) { return JsonValue(Storage(std::in_place_index<2>, u)); }
  // Negative values become Negative, the others Unsigned.
  static JsonValue integer(std::int64_t i);
  static JsonValue floating(double d) { return JsonValue(Storage(std::in_place_index<4>, d)); }
  static JsonValue string(std::string s) { return JsonValue(Storage(std::in_place_index<5>, std::move(s))); }
  static JsonValue array(Array a = {}) { return JsonValue(Storage(std::in_place_index<6>, std::move(a))); }
  static JsonValue object(Object o = {}) { return JsonValue(Storage(std::in_place_index<7>, std::move(o))); }
  static JsonValue bytes(Bytes b) { return JsonValue(Storage(std::in_place_index<8>, std::move(b))); }

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Boolean; }
  bool is_number() const { return kind() == Kind::Unsigned || kind() == Kind::Negative || kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }
  bool is_bytes() const { return kind() == Kind::Bytes; }
  // An array or a bytes value.
  bool is_sequence() const { return is_array() || is_bytes(); }

  // Accessors for the value of the matching kind; calling one for another kind
  // throws std::bad_variant_access.
  bool as_bool() const { return std::get<1>(value_); }
  std::uint64_t as_unsigned() const { return std::get<2>(value_); }
  std::int64_t as_negative() const { return std::get<3>(value_); }
  double as_float() const { return std::get<4>(value_); }
  const std::string& as_string() const { return std::get<5>(value_); }
  std::string& as_string() { return std::get<5>(value_); }
  const Array& as_array() const { return std::get<6>(value_); }
  Array& as_array() { return std::get<6>(value_); }
  const Object& as_object() const { return std::get<7>(value_); }
  Object& as_object() { return std::get<7>(value_); }
  const Bytes& as_bytes() const { return std::get<8>(value_); }
  Bytes& as_bytes() { return std::get<8>(value_); }

  // The first member with exactly this key (byte for byte), or null when this
  // is no object or has no such member.
  const JsonValue* find_member(std::string_view key) const;
  JsonValue* find_member(std::string_view key);
  // Replaces the value of the first member with the key, or appends a member.
  // Turns a non-object into an empty object first.
  JsonValue& set_member(std::string_view key, JsonValue value);

  // Element `index` of an array, or null when out of range or not an array.
  // (A bytes value has no JsonValue elements.)
  const JsonValue* element(std::size_t index) const;
  JsonValue* element(std::size_t index);

  // Equality of the JSON that the values stand for: a bytes value equals an
  // array of the same integers; numbers compare by kind and value; object
  // members by key, in any order.
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  using Storage =
      std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object, Bytes>;
  explicit JsonValue(Storage v) : value_(std::move(v)) {}
  Storage value_;
};

// Parses one JSON document (RFC 8259, UTF-8). Arrays of at least one element
// whose elements are all integers 0 to 255 come back as bytes values. On failure
// gives a one-line reason.
std::expected<JsonValue, std::string> parse_json(std::string_view text);

// The same without copying the text: `buffer` gets the reader's padding
// appended (its size is restored before returning, its capacity may grow).
std::expected<JsonValue, std::string> parse_json_in_place(std::string& buffer);

// Appends `s` as a JSON string: quote, backslash and control characters escaped
// (\b \f \n \r \t, others as \u00XX), valid UTF-8 as it is, each invalid UTF-8
// sequence as U+FFFD.
void write_json_string(std::string& out, std::string_view s);

// Compact JSON (no white space). Bytes values become arrays of decimal
// numbers; object members stay in their order or, with `sort_keys`, ascend by
// key bytes (members with equal keys keep their order). Floats are written in
// the shortest form that reads back to the same double, always with a "." or
// an exponent so that they stay floats; non-finite floats become null.
std::string to_compact_json(const JsonValue& value, bool sort_keys = false);
void append_compact_json(std::string& out, const JsonValue& value, bool sort_keys = false);

// Appends bytes as a JSON array of decimal numbers ("[82,73,70,70]", "[]").
void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace vantrel::base
