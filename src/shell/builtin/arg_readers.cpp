/*
 * Reads typed values out of one call's arguments and reports each failure as an ArgumentError
 * naming the command and key. Most readers ask ipc_arg_member for the member, pass its error
 * through, treat an absent member as missing (or as empty for optional readers, which also accept
 * null) and then check the kind. Text, optional text, optional boolean and bytes are left wholly
 * to the ipc_arg_ helpers. List readers also accept arrays that arrive packed as bytes.
 */
#include "shell/builtin/arg_readers.h"

#include <limits>

namespace vantrel::shell::builtin {
namespace {

using base::JsonValue;

// Used when the kind is right but the number falls outside u32, as distinct from
// wrong_argument_type for a wrong kind.
std::unexpected<ArgumentError> invalid_value(std::string_view command, std::string_view key, const JsonValue& found,
                                             std::string_view expected) {
  return std::unexpected(ArgumentError{std::string(command), std::string(key),
                                       "invalid value: " + found_text(found) + ", expected " + std::string(expected)});
}

// A number as a u32, or the detail of why it is none.
std::expected<std::uint32_t, ArgumentError> as_u32(std::string_view command, std::string_view key,
                                                   const JsonValue& value) {
  // 4294967295 passes, 4294967296 is an invalid value and so is any negative such as -1; a float,
  // even a whole one, and any non-number are a wrong type.
  if (value.kind() == JsonValue::Kind::Unsigned) {
    if (value.as_unsigned() <= std::numeric_limits<std::uint32_t>::max())
      return static_cast<std::uint32_t>(value.as_unsigned());
    return invalid_value(command, key, value, kU32TypeName);
  }
  if (value.kind() == JsonValue::Kind::Negative) return invalid_value(command, key, value, kU32TypeName);
  return std::unexpected(wrong_argument_type(command, key, value, kU32TypeName));
}

// Whole numbers are widened to double, so an unsigned above 2^53 loses its low digits; anything
// but a number gives nothing.
std::optional<double> as_f64(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::Unsigned: return static_cast<double>(value.as_unsigned());
    case JsonValue::Kind::Negative: return static_cast<double>(value.as_negative());
    case JsonValue::Kind::Float: return value.as_float();
    default: return std::nullopt;
  }
}

}  // namespace

ArgReader::Read<std::string> ArgReader::text(std::string_view key) const { return ipc_arg_text(command_, key, args_); }

ArgReader::Read<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  return ipc_arg_optional_text(command_, key, args_);
}

ArgReader::Read<bool> ArgReader::boolean(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  // An absent member is missing, while a present null falls through to the type check.
  if (!*member) return std::unexpected(missing_argument(command_, key));
  if (!(*member)->is_bool()) return std::unexpected(wrong_argument_type(command_, key, **member, "a boolean"));
  return (*member)->as_bool();
}

ArgReader::Read<std::optional<bool>> ArgReader::optional_boolean(std::string_view key) const {
  return ipc_arg_optional_bool(command_, key, args_);
}

ArgReader::Read<std::uint32_t> ArgReader::u32(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  // A present null is no number and fails in as_u32 as a wrong type.
  if (!*member) return std::unexpected(missing_argument(command_, key));
  return as_u32(command_, key, **member);
}

ArgReader::Read<std::optional<std::uint32_t>> ArgReader::optional_u32(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  // Absent and null both give an empty optional; any other value must be a u32.
  if (!*member || (*member)->is_null()) return std::optional<std::uint32_t>();
  auto number = as_u32(command_, key, **member);
  if (!number) return std::unexpected(number.error());
  return std::optional<std::uint32_t>(*number);
}

ArgReader::Read<double> ArgReader::f64(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  if (!*member) return std::unexpected(missing_argument(command_, key));
  if (auto number = as_f64(**member)) return *number;
  return std::unexpected(wrong_argument_type(command_, key, **member, kF64TypeName));
}

ArgReader::Read<std::vector<std::uint8_t>> ArgReader::bytes(std::string_view key) const {
  return ipc_arg_bytes(command_, key, args_);
}

ArgReader::Read<std::vector<std::string>> ArgReader::text_list(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  if (!*member) return std::unexpected(missing_argument(command_, key));
  const JsonValue& value = **member;
  // A list of small integers arrives packed as bytes: no element is a text.
  if (value.is_bytes()) {
    // A packed empty list is the empty text list; a packed non-empty one is refused by naming its
    // first byte as the wrong-typed element.
    if (value.as_bytes().empty()) return std::vector<std::string>();
    return std::unexpected(
        wrong_argument_type(command_, key, JsonValue::unsigned_integer(value.as_bytes().front()), "a string"));
  }
  if (!value.is_array()) return std::unexpected(wrong_argument_type(command_, key, value, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(value.as_array().size());
  for (const JsonValue& element : value.as_array()) {
    // The first element that is no text fails the whole list.
    if (!element.is_string()) return std::unexpected(wrong_argument_type(command_, key, element, "a string"));
    texts.push_back(element.as_string());
  }
  return texts;
}

ArgReader::Read<std::optional<std::vector<std::uint32_t>>> ArgReader::optional_u32_list(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  if (!*member || (*member)->is_null()) return std::optional<std::vector<std::uint32_t>>();
  const JsonValue& value = **member;
  std::vector<std::uint32_t> numbers;
  if (value.is_bytes()) {
    // Each packed byte widens to a u32, so bytes 1, 2, 255 give 1, 2, 255; elements of a plain
    // array go through as_u32 one by one and the first bad one fails the list.
    numbers.assign(value.as_bytes().begin(), value.as_bytes().end());
    return std::optional(std::move(numbers));
  }
  if (!value.is_array()) return std::unexpected(wrong_argument_type(command_, key, value, "a sequence"));
  numbers.reserve(value.as_array().size());
  for (const JsonValue& element : value.as_array()) {
    auto number = as_u32(command_, key, element);
    if (!number) return std::unexpected(number.error());
    numbers.push_back(*number);
  }
  return std::optional(std::move(numbers));
}

ArgReader::Read<std::optional<Point>> ArgReader::optional_point(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  if (!*member || (*member)->is_null()) return std::optional<Point>();
  const JsonValue& value = **member;
  const JsonValue* x = value.find_member("x");
  const JsonValue* y = value.find_member("y");
  auto fx = x ? as_f64(*x) : std::nullopt;
  auto fy = y ? as_f64(*y) : std::nullopt;
  // Both x and y must be numbers; other members are ignored, and a failure reports the whole
  // value, not the bad coordinate.
  if (!fx || !fy) return std::unexpected(wrong_argument_type(command_, key, value, "a position {x, y}"));
  return std::optional<Point>(Point{*fx, *fy});
}

ArgReader::Read<base::JsonValue> ArgReader::value(std::string_view key) const {
  auto member = ipc_arg_member(command_, key, args_);
  if (!member) return std::unexpected(member.error());
  // An absent member and a present null both give null, so a caller cannot tell them apart.
  if (!*member) return JsonValue::null();
  return **member;
}

}  // namespace vantrel::shell::builtin
