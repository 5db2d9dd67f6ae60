/*
 * Supplies the program's HTTP client settings: the compiled-in root certificates and an
 * environment reader that looks variables up with getenv on each call.
 */
#include "relay/client_settings.h"

#include <cstdlib>

#include "relay/root_certificates.h"

namespace vantrel::relay {

EnvironmentReader process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // The value is copied into a string, so the returned text does not point into the environment.
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

ClientSettings program_client_settings() { return {compiled_root_certificates(), process_environment()}; }

}  // namespace vantrel::relay
