// Which packaging the running binary came in, as far as the process can tell.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::shell::builtin {

// "appimage", "flatpak" or "snap", from the variables each of them sets for the
// programs it runs; none when the binary runs unpackaged (from a build tree or
// an install by hand or by the system's package manager, which leaves no mark
// on the process).
std::optional<std::string> bundle_kind(const std::function<std::optional<std::string>(std::string_view)>& environment);

}  // namespace vantrel::shell::builtin
