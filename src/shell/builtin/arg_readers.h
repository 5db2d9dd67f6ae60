// Readers of the built-in commands' arguments, in the shell's invalid-argument
// texts ("invalid args `rid` for command `shell:image|size`: ...").
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "shell/core/args.h"
#include "shell/core/call.h"

namespace vantrel::shell::builtin {

// The names of the number types in the details.
inline constexpr std::string_view kU32TypeName = "u32";
inline constexpr std::string_view kF64TypeName = "f64";

struct Point {
  double x = 0;
  double y = 0;
};

// Reads the arguments of one call; `command` names the call in the texts.
class ArgReader {
 public:
  ArgReader(std::string_view command, const InvokeArgs& args) : command_(command), args_(args) {}

  template <class T>
  using Read = std::expected<T, ArgumentError>;

  Read<std::string> text(std::string_view key) const;
  Read<std::optional<std::string>> optional_text(std::string_view key) const;
  Read<bool> boolean(std::string_view key) const;
  Read<std::optional<bool>> optional_boolean(std::string_view key) const;
  // A whole number from 0 to 4294967295.
  Read<std::uint32_t> u32(std::string_view key) const;
  Read<std::optional<std::uint32_t>> optional_u32(std::string_view key) const;
  // Any JSON number.
  Read<double> f64(std::string_view key) const;
  Read<std::vector<std::uint8_t>> bytes(std::string_view key) const;
  Read<std::vector<std::string>> text_list(std::string_view key) const;
  Read<std::optional<std::vector<std::uint32_t>>> optional_u32_list(std::string_view key) const;
  // An object {x, y} of two numbers.
  Read<std::optional<Point>> optional_point(std::string_view key) const;
  // Any JSON value; missing gives null.
  Read<base::JsonValue> value(std::string_view key) const;

  std::string_view command() const { return command_; }

 private:
  std::string_view command_;
  const InvokeArgs& args_;
};

}  // namespace vantrel::shell::builtin
