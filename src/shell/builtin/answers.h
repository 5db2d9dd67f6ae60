// The shapes of the built-in commands' answers that several groups share.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "base/json.h"

namespace vantrel::shell::builtin {

using base::JsonValue;

// {"x":…,"y":…} in physical pixels.
inline JsonValue position_json(std::int64_t x, std::int64_t y) {
  return JsonValue::object({{"x", JsonValue::integer(x)}, {"y", JsonValue::integer(y)}});
}

// {"width":…,"height":…} in physical pixels.
inline JsonValue size_json(std::uint64_t width, std::uint64_t height) {
  return JsonValue::object(
      {{"width", JsonValue::unsigned_integer(width)}, {"height", JsonValue::unsigned_integer(height)}});
}

inline JsonValue text_json(std::string text) { return JsonValue::string(std::move(text)); }

}  // namespace vantrel::shell::builtin
