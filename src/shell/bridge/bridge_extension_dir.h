// Where the web-process extension of the command bridge lives: beside the
// binary in the build tree, or where the install rules put it, found from the
// binary's own place so that an installed tree can be moved as a whole.
#pragma once

#include <expected>
#include <string>

namespace vantrel::shell {

// The extension's folder as an absolute path without links, or the text of a
// start-up failure naming the folders looked in.
std::expected<std::string, std::string> find_bridge_extension_dir();

}  // namespace vantrel::shell
