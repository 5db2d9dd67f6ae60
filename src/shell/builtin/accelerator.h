// Menu accelerators as pages write them ("CmdOrCtrl+Shift+S", "Alt+F4") in the
// form GTK reads ("<Control><Shift>s").
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace vantrel::shell::builtin {

// Modifiers (Ctrl, Control, CmdOrCtrl, CommandOrControl; Super, Cmd, Command,
// Meta; Alt, Option; Shift; any letter case) joined by "+" with exactly one
// key at the end: a letter, a digit, F1 to F24, a named key or punctuation.
std::expected<std::string, std::string> accelerator_to_gtk(std::string_view accelerator);

}  // namespace vantrel::shell::builtin
