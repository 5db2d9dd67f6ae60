/*
 * Fills this run's invoke key into the generated bridge template and hands out the global API
 * bundle as it is.
 */
#include "shell/bridge/bridge_script.h"

#include "shell/bridge/bridge_js.inc"      // kBridgeTemplate, generated from bridge.js
#include "shell/bridge/global_api_js.inc"  // kGlobalApi, generated from global_api.js

namespace vantrel::shell {

std::string bridge_script_with_key(std::string_view invoke_key) {
  static constexpr std::string_view kPlaceholder = "@INVOKE_KEY@";
  std::string script(kBridgeTemplate);
  // Only the first placeholder is replaced; a template without one comes back unchanged.
  if (auto at = script.find(kPlaceholder); at != std::string::npos) script.replace(at, kPlaceholder.size(), invoke_key);
  return script;
}

std::string_view global_script_bundle() { return kGlobalApi; }

}  // namespace vantrel::shell
