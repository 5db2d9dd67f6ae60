/*
 * Turns a page's accelerator text into GTK's accelerator form, or into an error text that quotes
 * the input. accelerator_to_gtk splits the text on "+", sends every token but the last through
 * modifier and the last through key_name, and writes the GTK modifier tags before the key name;
 * both lookups ignore letter case.
 */
#include "shell/builtin/accelerator.h"

#include <array>
#include <utility>
#include <vector>

namespace vantrel::shell::builtin {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Expects an already lowercased word and answers an empty view for anything that is no modifier;
// the views returned point into literals, so they outlive the call.
std::string_view modifier(std::string_view word) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kModifiers = {{
      {"ctrl", "<Control>"},
      {"control", "<Control>"},
      {"cmdorctrl", "<Control>"},
      {"cmdorcontrol", "<Control>"},
      {"commandorctrl", "<Control>"},
      {"commandorcontrol", "<Control>"},
      {"super", "<Super>"},
      {"cmd", "<Super>"},
      {"command", "<Super>"},
      {"meta", "<Super>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
  }};
  if (word == "shift") return "<Shift>";
  for (const auto& [name, gtk] : kModifiers)
    if (name == word) return gtk;
  return {};
}

std::string key_name(std::string_view token) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kKeys = {{
      {"space", "space"},
      {"tab", "Tab"},
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"down", "Down"},
      {"left", "Left"},
      {"right", "Right"},
      {"arrowup", "Up"},
      {"arrowdown", "Down"},
      {"arrowleft", "Left"},
      {"arrowright", "Right"},
      {"plus", "plus"},
      {"+", "plus"},
      {"-", "minus"},
      {"minus", "minus"},
      {"=", "equal"},
      {",", "comma"},
      {".", "period"},
      {"/", "slash"},
      {";", "semicolon"},
      {"'", "apostrophe"},
      {"[", "bracketleft"},
      {"]", "bracketright"},
      {"\\", "backslash"},
      {"`", "grave"},
      {"printscreen", "Print"},
      {"menu", "Menu"},
  }};
  std::string word = lower(token);
  // A single letter or digit is its own GTK key name, lowercased: "S" gives "s".
  if (word.size() == 1 && ((word[0] >= 'a' && word[0] <= 'z') || (word[0] >= '0' && word[0] <= '9'))) return word;
  // Two or three characters starting with "f" are read only as F1 to F24: "f12" gives "F12", while
  // "f0", "f01", "f25" and "fx" give nothing, and no table lookup follows.
  if (word.size() >= 2 && word.size() <= 3 && word[0] == 'f') {
    int n = 0;
    for (char c : word.substr(1)) {
      if (c < '0' || c > '9') return {};
      n = n * 10 + (c - '0');
    }
    if (n >= 1 && n <= 24 && word[1] != '0') return "F" + std::to_string(n);
    return {};
  }
  for (const auto& [name, gtk] : kKeys)
    if (name == word) return std::string(gtk);
  return {};
}

}  // namespace

std::expected<std::string, std::string> accelerator_to_gtk(std::string_view accelerator) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("invalid accelerator `" + std::string(accelerator) + "`: " + std::string(why));
  };
  std::vector<std::string_view> tokens;
  std::string_view rest = accelerator;
  // "Ctrl++" ends in the plus key itself.
  bool plus_key = rest.size() >= 2 && rest.ends_with("++");
  // The "++" is cut so the modifiers split cleanly, and "+" is appended as the key afterwards:
  // "Ctrl++" gives "<Control>plus", and "++" alone gives "plus".
  if (plus_key) rest.remove_suffix(2);
  // A lone "+" left here, as from "+++", would split into two empty tokens.
  if (rest == "+") return fail("no key");
  std::size_t at = 0;
  // Each "+" ends a token, so "Ctrl+" yields a final empty token that fails below as no key; an
  // empty input yields no tokens at all.
  while (!rest.empty() && at <= rest.size()) {
    std::size_t end = rest.find('+', at);
    if (end == std::string_view::npos) end = rest.size();
    tokens.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  if (plus_key) tokens.emplace_back("+");
  if (tokens.empty()) return fail("no key");

  std::string gtk;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    std::string_view token = tokens[i];
    while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
    while (!token.empty() && token.back() == ' ') token.remove_suffix(1);
    std::string_view mod = modifier(lower(token));
    if (mod.empty()) return fail("`" + std::string(token) + "` is no modifier");
    // A repeated modifier is written once and the first order is kept: "Shift+Ctrl+Control+S"
    // gives "<Shift><Control>s".
    if (gtk.find(mod) == std::string::npos) gtk += mod;
  }
  std::string_view last = tokens.back();
  while (last.size() > 1 && last.front() == ' ') last.remove_prefix(1);
  while (last.size() > 1 && last.back() == ' ') last.remove_suffix(1);
  // The key is trimmed to no less than one character, so a lone space survives and fails below as
  // an unknown key.
  if (last.empty()) return fail("no key");
  // A modifier in last place leaves no key: "Ctrl+Shift" fails here.
  if (!modifier(lower(last)).empty()) return fail("no key after the modifiers");
  const std::string key = key_name(last);
  if (key.empty()) return fail("unknown key `" + std::string(last) + "`");
  return gtk + key;
}

}  // namespace vantrel::shell::builtin
