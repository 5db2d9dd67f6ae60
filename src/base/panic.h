// A fatal error of a thread: the report (message and place) goes to standard
// error and the process ends with exit code 101.
#pragma once

#include <source_location>
#include <string_view>

namespace vantrel::base {

inline constexpr int kStartupFailureExitCode = 101;

[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

}  // namespace vantrel::base
