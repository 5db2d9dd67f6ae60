// The scripts the shell puts into every page: the bridge, with this run's key
// filled in, and the global script bundle that creates window.vantrel.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::shell {

std::string bridge_script_with_key(std::string_view invoke_key);

// Constant data; lives for the whole run.
std::string_view global_script_bundle();

}  // namespace vantrel::shell
