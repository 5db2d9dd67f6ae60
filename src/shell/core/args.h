// Reading named command arguments, with the invalid-argument texts the page
// sees: "invalid args `<key>` for command `<command>`: <detail>".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.h"
#include "shell/core/call.h"

namespace vantrel::shell {

using base::JsonValue;

struct ArgumentError {
  std::string command;
  std::string key;
  std::string detail;
};

std::string shell_error_text(const ArgumentError& error);

// The rejection of the call: the error's text as a JSON string.
CommandError command_error(const ArgumentError& error);

// Each reader gives the argument's value or the ArgumentError of reading it.

// The names of the byte type and of the 32-bit float type in the details.
inline constexpr std::string_view kByteTypeName = "u8";
inline constexpr std::string_view kFloatTypeName = "f32";

// How a detail names the value it met: "null", "boolean `true`",
// "integer `-1`", "floating point `1.5`", "string \"…\"", "sequence", "map".
std::string found_text(const JsonValue& value);

// A double as the details write it: the shortest digits that read back to it,
// in positional form (no exponent), with ".0" when it has no fraction.
std::string float_display_text(double d);

// A text as a quoted literal: in double quotes; \" \\ \n \r \t \0 escaped, and
// other control and invisible format characters as \u{hex}; the rest as is.
std::string quoted_text(std::string_view s);

// A list of bytes: a JSON array of integers 0 to 255 (or a bytes value);
// required. The empty list is no error.
std::expected<std::vector<std::uint8_t>, ArgumentError> ipc_arg_bytes(std::string_view command, std::string_view key,
                                                                      const InvokeArgs& args);
// The same list, moved out of the arguments when it crossed the bridge in
// binary: a large file is then never held twice. The member is left empty.
std::expected<std::vector<std::uint8_t>, ArgumentError> ipc_take_bytes(std::string_view command, std::string_view key,
                                                                       InvokeArgs& args);
// A text; required, null refused.
std::expected<std::string, ArgumentError> ipc_arg_text(std::string_view command, std::string_view key,
                                                       const InvokeArgs& args);
// A text that may be missing or null (no text then).
std::expected<std::optional<std::string>, ArgumentError> ipc_arg_optional_text(std::string_view command,
                                                                               std::string_view key,
                                                                               const InvokeArgs& args);
// Any JSON number as the nearest 32-bit float (beyond its range: an infinity of
// the number's sign), never clamped; missing or null gives no value.
std::expected<std::optional<float>, ArgumentError> ipc_arg_optional_f32(std::string_view command, std::string_view key,
                                                                        const InvokeArgs& args);
// A boolean; missing or null gives no value.
std::expected<std::optional<bool>, ArgumentError> ipc_arg_optional_bool(std::string_view command, std::string_view key,
                                                                        const InvokeArgs& args);

// The same, reading the arguments of a call.
inline std::expected<std::vector<std::uint8_t>, ArgumentError> ipc_arg_bytes(std::string_view command,
                                                                             std::string_view key,
                                                                             const InvokeCall& call) {
  return ipc_arg_bytes(command, key, call.message.args);
}
inline std::expected<std::string, ArgumentError> ipc_arg_text(std::string_view command, std::string_view key,
                                                              const InvokeCall& call) {
  return ipc_arg_text(command, key, call.message.args);
}
inline std::expected<std::optional<std::string>, ArgumentError> ipc_arg_optional_text(std::string_view command,
                                                                                      std::string_view key,
                                                                                      const InvokeCall& call) {
  return ipc_arg_optional_text(command, key, call.message.args);
}
inline std::expected<std::optional<float>, ArgumentError> ipc_arg_optional_f32(std::string_view command,
                                                                               std::string_view key,
                                                                               const InvokeCall& call) {
  return ipc_arg_optional_f32(command, key, call.message.args);
}
inline std::expected<std::optional<bool>, ArgumentError> ipc_arg_optional_bool(std::string_view command,
                                                                               std::string_view key,
                                                                               const InvokeCall& call) {
  return ipc_arg_optional_bool(command, key, call.message.args);
}

// The nearest 32-bit float to a double, rounding to nearest-even; beyond the
// float range an infinity of the double's sign.
float nearest_f32(double d);

// For readers of other types: the value under `key`, or null when the member
// is missing; raw-bytes arguments give the bytes-payload error.
std::expected<const JsonValue*, ArgumentError> ipc_arg_member(std::string_view command, std::string_view key,
                                                              const InvokeArgs& args);
// The error of a required member that is missing, and of a value of the wrong type.
ArgumentError missing_argument(std::string_view command, std::string_view key);
ArgumentError wrong_argument_type(std::string_view command, std::string_view key, const JsonValue& found,
                                  std::string_view expected);

}  // namespace vantrel::shell
