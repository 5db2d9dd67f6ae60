/*
 * Finds the bridge extension's folder from the running binary's own path, read through
 * /proc/self/exe. The build-tree folder is tried first, then the install folder, both taken
 * relative to the binary's folder. The first folder whose module file is readable and whose
 * canonical path can be resolved is returned. Otherwise the error text lists every folder tried.
 */
#include "shell/bridge/bridge_extension_dir.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "shell/bridge/bridge_messages.h"

#ifndef VANTREL_WEBEXT_BUILD_DIR
#error "VANTREL_WEBEXT_BUILD_DIR must name the extension's folder beside the binary in the build tree"
#endif
#ifndef VANTREL_WEBEXT_INSTALL_DIR
#error "VANTREL_WEBEXT_INSTALL_DIR must name the installed extension's folder, relative to the installed binary"
#endif

namespace vantrel::shell {

std::expected<std::string, std::string> find_bridge_extension_dir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path binary = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::unexpected("the command bridge's extension cannot be looked for: " + ec.message());
  std::vector<fs::path> candidates = {binary.parent_path() / VANTREL_WEBEXT_BUILD_DIR,
                                      binary.parent_path() / VANTREL_WEBEXT_INSTALL_DIR};
  std::string looked;
  for (const fs::path& dir : candidates) {
    fs::path module = dir / kBridgeExtensionFile;
    if (access(module.c_str(), R_OK) == 0) {
      fs::path found = fs::canonical(dir, ec);
      if (!ec) return found.string();
    }
    // A folder is named in the failure text both when its module is unreadable and when
    // canonical() fails on it.
    looked += (looked.empty() ? "" : " and ") + dir.lexically_normal().string();
  }
  return std::unexpected(std::string("the command bridge's web-process extension ") + kBridgeExtensionFile +
                         " was not found; looked in " + looked);
}

}  // namespace vantrel::shell
