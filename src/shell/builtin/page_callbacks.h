// The script that gives the page its callback registry, and the script that
// runs one of its callbacks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"

namespace vantrel::shell::builtin {

// Injected into the top frame of every page at document start. Constant data.
std::string_view page_callbacks_script();

// Runs callback `handler` of the page with `value`; nothing when the page has
// no such callback (it navigated, or unregistered it).
std::string callback_invocation(std::uint32_t handler, const base::JsonValue& value);

}  // namespace vantrel::shell::builtin
