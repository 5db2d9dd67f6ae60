/*
 * Names the packaging from the first of APPIMAGE, FLATPAK_ID and SNAP, in that order, that the
 * injected environment lookup finds set; an empty value counts as unset.
 */
#include "shell/builtin/bundle_kind.h"

#include <array>
#include <utility>

namespace vantrel::shell::builtin {

std::optional<std::string> bundle_kind(const std::function<std::optional<std::string>(std::string_view)>& environment) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kMarks = {{
      {"APPIMAGE", "appimage"},
      {"FLATPAK_ID", "flatpak"},
      {"SNAP", "snap"},
  }};
  for (const auto& [variable, kind] : kMarks) {
    auto value = environment(variable);
    if (value && !value->empty()) return std::string(kind);
  }
  return std::nullopt;
}

}  // namespace vantrel::shell::builtin
