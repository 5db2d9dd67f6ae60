// What an HTTP client takes from outside when it is made: the root
// certificates it trusts and the environment it reads its proxies from.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::relay {

// The value of an environment variable, or none when it is not set.
using EnvironmentReader = std::function<std::optional<std::string>(std::string_view name)>;

struct ClientSettings {
  // PEM text with one or more certificates; must outlive every client made
  // from these settings.
  std::string_view root_certificates;
  EnvironmentReader environment;
};

// The process environment.
EnvironmentReader process_environment();

// The program's settings: the root certificates compiled into it and the
// process environment.
ClientSettings program_client_settings();

}  // namespace vantrel::relay
