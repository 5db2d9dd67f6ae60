/*
 * Reads named command arguments out of InvokeArgs, which holds either a JSON value or a raw bytes
 * payload. Every reader goes through look_up, which sorts the member into bytes payload, missing
 * or present. The readers differ only in which kinds they take and whether missing or null is
 * allowed. Failures become an ArgumentError whose detail uses found_text, float_display_text and
 * quoted_text to show the value that was met. shell_error_text then joins command, key and detail
 * into the text the page sees.
 */
#include "shell/core/args.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel::shell {

std::string shell_error_text(const ArgumentError& error) {
  // For command "save", key "path" and detail "d" this gives: invalid args `path` for command
  // `save`: d.
  return "invalid args `" + error.key + "` for command `" + error.command + "`: " + error.detail;
}

CommandError command_error(const ArgumentError& error) { return command_error_from_text(shell_error_text(error)); }

std::string float_display_text(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  // The shortest digits come in scientific form; lay them out positionally.
  char buf[40];
  // Scientific form with no precision asked gives the shortest digits that read back to d. For 1.5
  // that is "1.5e+00", and for 100.0 it is "1e+02".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::string out;
  // The sign is taken off first, so the digit and exponent parsing below sees only the magnitude;
  // -0.0 ends up as "-0.0".
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  // from_chars takes no leading '+', so it is dropped before the exponent is parsed.
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  // The value is 0.<digits> times ten to the power of exponent + 1.
  const long point = static_cast<long>(exponent) + 1;
  const long count = static_cast<long>(digits.size());
  // Tracing the branches: 0.001 is "1e-03", with digits "1" and point -2, giving "0.001". For
  // 100.0, digits "1" and point 3 give "100.0". For 1.5, digits "15" and point 1 give "1.5".
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point), std::string::npos);
  }
  return out;
}

namespace {

// Code points that a quoted literal shows as an escape though they are no
// control characters: invisible format characters and separators.
bool is_invisible_format(char32_t c) {
  return c == 0xAD || c == 0x61C || c == 0x180E || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

void append_code_point_escape(std::string& out, char32_t c) {
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint32_t>(c), 16);
  (void)ec;
  out += "\\u{";
  out.append(buf, static_cast<std::size_t>(end - buf));
  out += '}';
}

// Decodes one UTF-8 sequence (texts from the reader are well formed); a byte
// that starts no valid sequence is taken as the code point of its value.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  // The sequence length comes from the lead byte, so 0xE2 starts three bytes. A continuation byte
  // (0x80 to 0xBF) as lead gives 0 and is returned as a one-byte code point.
  std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return lead;
  }
  // The mask 0x7F >> len keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  char32_t c = len == 1 ? lead : lead & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    // On a bad continuation byte only the lead is consumed, so the next byte is decoded afresh on
    // the following turn.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return lead;
    }
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  i += len;
  return c;
}

}  // namespace

std::string quoted_text(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t start = i;
    const char32_t c = decode_utf8(s, i);
    // Inside the switch, continue moves on to the next code point of the while loop. This skips
    // the copying below.
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    // C0 controls, DEL, C1 controls and the invisible format characters are escaped. Every other
    // code point is copied as its original bytes from start to i.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || is_invisible_format(c)) {
      append_code_point_escape(out, c);
    } else {
      out.append(s.data() + start, i - start);
    }
  }
  out += '"';
  return out;
}

std::string found_text(const JsonValue& value) {
  using Kind = JsonValue::Kind;
  switch (value.kind()) {
    case Kind::Null: return "null";
    case Kind::Boolean: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return "integer `" + std::to_string(value.as_unsigned()) + "`";
    case Kind::Negative: return "integer `" + std::to_string(value.as_negative()) + "`";
    case Kind::Float: return "floating point `" + float_display_text(value.as_float()) + "`";
    case Kind::String: return "string " + quoted_text(value.as_string());
    case Kind::Array:
    // Arrays and bytes values are both reported as "sequence", so a detail never tells how the
    // list was carried.
    case Kind::Bytes: return "sequence";
    case Kind::Object: return "map";
  }
  // This line is reached only by a Kind value outside the cases listed.
  return "unknown";
}

float nearest_f32(double d) {
  // Halfway between the largest float and 2^128: from here on the nearest
  // float (ties to even) is the infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  // A double beyond the float range must not reach the cast, since that conversion is undefined.
  // From this halfway point up, the nearest float is the infinity, because a tie rounds to even
  // and the largest float has an odd last bit.
  if (d >= kOverflow) return std::numeric_limits<float>::infinity();
  if (d <= -kOverflow) return -std::numeric_limits<float>::infinity();
  // Within range the conversion rounds in the current rounding mode, which is nearest-even by
  // default.
  return static_cast<float>(d);
}

namespace {

struct Member {
  enum class State { BytesPayload, Missing, Present } state;
  const JsonValue* value = nullptr;
};

// When args holds no JsonValue, the call carried a raw bytes payload, which has no named members.
Member look_up(const InvokeArgs& args, std::string_view key) {
  const JsonValue* object = std::get_if<JsonValue>(&args);
  if (object == nullptr) return {Member::State::BytesPayload};
  const JsonValue* value = object->find_member(key);
  if (value == nullptr) return {Member::State::Missing};
  return {Member::State::Present, value};
}

std::unexpected<ArgumentError> error_for(std::string_view command, std::string_view key, std::string detail) {
  return std::unexpected(ArgumentError{std::string(command), std::string(key), std::move(detail)});
}

std::string bytes_payload_detail(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " expected a value for key " + std::string(key) +
         " but the IPC call used a bytes payload";
}

std::string missing_detail(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_type(const JsonValue& found, std::string_view expected) {
  return "invalid type: " + found_text(found) + ", expected " + std::string(expected);
}

// No byte count is trusted up front: a long array grows the buffer as it goes.
constexpr std::size_t kMaxUpFrontReserve = 1'048'576;

}  // namespace

std::expected<std::vector<std::uint8_t>, ArgumentError> ipc_arg_bytes(std::string_view command, std::string_view key,
                                                                      const InvokeArgs& args) {
  const Member member = look_up(args, key);
  // Order matters for the text: a bytes payload is reported first, then a missing key, then a
  // wrong kind of value.
  if (member.state == Member::State::BytesPayload) return error_for(command, key, bytes_payload_detail(command, key));
  if (member.state == Member::State::Missing) return error_for(command, key, missing_detail(command, key));
  const JsonValue& value = *member.value;
  // A bytes value is copied whole here; ipc_take_bytes is the reader that moves it out instead.
  if (value.is_bytes()) return std::vector<std::uint8_t>(value.as_bytes());
  if (!value.is_array()) return error_for(command, key, invalid_type(value, "a sequence"));

  const auto& elements = value.as_array();
  std::vector<std::uint8_t> bytes;
  // Reserve at most 1,048,576 bytes up front, however many elements the array claims.
  bytes.reserve(std::min(elements.size(), kMaxUpFrontReserve));
  for (const JsonValue& element : elements) {
    switch (element.kind()) {
      case JsonValue::Kind::Unsigned:
        // An unsigned value above 255 falls through to the Negative case. Both are reported as
        // "invalid value", for example "invalid value: integer `300`, expected u8".
        if (element.as_unsigned() <= 255) {
          bytes.push_back(static_cast<std::uint8_t>(element.as_unsigned()));
          continue;
        }
        [[fallthrough]];
      case JsonValue::Kind::Negative:
        return error_for(command, key,
                         "invalid value: " + found_text(element) + ", expected " + std::string(kByteTypeName));
      // Floats, strings, nulls and nested values are reported as "invalid type". The first bad
      // element ends the read with no partial list.
      default: return error_for(command, key, invalid_type(element, kByteTypeName));
    }
  }
  return bytes;
}

std::expected<std::vector<std::uint8_t>, ArgumentError> ipc_take_bytes(std::string_view command, std::string_view key,
                                                                       InvokeArgs& args) {
  // Only a member that is already a bytes value is moved out. Every other shape, including each
  // error, goes through ipc_arg_bytes, so the error texts match.
  if (auto* object = std::get_if<JsonValue>(&args)) {
    JsonValue* member = object->find_member(key);
    if (member && member->is_bytes()) return std::move(member->as_bytes());
  }
  return ipc_arg_bytes(command, key, args);
}

std::expected<std::string, ArgumentError> ipc_arg_text(std::string_view command, std::string_view key,
                                                       const InvokeArgs& args) {
  const Member member = look_up(args, key);
  if (member.state == Member::State::BytesPayload) return error_for(command, key, bytes_payload_detail(command, key));
  if (member.state == Member::State::Missing) return error_for(command, key, missing_detail(command, key));
  if (!member.value->is_string()) return error_for(command, key, invalid_type(*member.value, "a string"));
  return std::string(member.value->as_string());
}

std::expected<std::optional<std::string>, ArgumentError> ipc_arg_optional_text(std::string_view command,
                                                                               std::string_view key,
                                                                               const InvokeArgs& args) {
  const Member member = look_up(args, key);
  if (member.state == Member::State::BytesPayload) return error_for(command, key, bytes_payload_detail(command, key));
  // A missing member and an explicit null both give an empty optional rather than an error.
  if (member.state == Member::State::Missing || member.value->is_null()) return std::optional<std::string>();
  if (!member.value->is_string()) return error_for(command, key, invalid_type(*member.value, "a string"));
  return std::optional<std::string>(member.value->as_string());
}

std::expected<std::optional<float>, ArgumentError> ipc_arg_optional_f32(std::string_view command, std::string_view key,
                                                                        const InvokeArgs& args) {
  const Member member = look_up(args, key);
  if (member.state == Member::State::BytesPayload) return error_for(command, key, bytes_payload_detail(command, key));
  if (member.state == Member::State::Missing) return std::optional<float>();
  const JsonValue& value = *member.value;
  switch (value.kind()) {
    case JsonValue::Kind::Null: return std::optional<float>();
    // Integers are converted directly. Floats go through nearest_f32, so an out-of-range double
    // becomes a signed infinity instead of reaching a plain cast.
    case JsonValue::Kind::Unsigned: return std::optional<float>(static_cast<float>(value.as_unsigned()));
    case JsonValue::Kind::Negative: return std::optional<float>(static_cast<float>(value.as_negative()));
    case JsonValue::Kind::Float: return std::optional<float>(nearest_f32(value.as_float()));
    // Strings, booleans, arrays and objects are refused with the expected type named f32.
    default: return error_for(command, key, invalid_type(value, kFloatTypeName));
  }
}

std::expected<std::optional<bool>, ArgumentError> ipc_arg_optional_bool(std::string_view command, std::string_view key,
                                                                        const InvokeArgs& args) {
  const Member member = look_up(args, key);
  if (member.state == Member::State::BytesPayload) return error_for(command, key, bytes_payload_detail(command, key));
  // Only a real JSON boolean is taken; numbers and strings such as "true" are refused.
  if (member.state == Member::State::Missing || member.value->is_null()) return std::optional<bool>();
  if (!member.value->is_bool()) return error_for(command, key, invalid_type(*member.value, "a boolean"));
  return std::optional<bool>(member.value->as_bool());
}

std::expected<const JsonValue*, ArgumentError> ipc_arg_member(std::string_view command, std::string_view key,
                                                              const InvokeArgs& args) {
  const Member member = look_up(args, key);
  if (member.state == Member::State::BytesPayload) return error_for(command, key, bytes_payload_detail(command, key));
  // A missing member comes back as a null pointer rather than an error, so the caller decides
  // whether the member is required.
  return member.value;
}

// These build the same detail texts the readers above use, so readers of other types report errors
// in the same words.
ArgumentError missing_argument(std::string_view command, std::string_view key) {
  return ArgumentError{std::string(command), std::string(key), missing_detail(command, key)};
}

ArgumentError wrong_argument_type(std::string_view command, std::string_view key, const JsonValue& found,
                                  std::string_view expected) {
  return ArgumentError{std::string(command), std::string(key), invalid_type(found, expected)};
}

}  // namespace vantrel::shell
