#include "shell/core/profile_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace vantrel::shell {

std::optional<std::string> profile_folder_problem(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return error.message();
  if (!std::filesystem::is_directory(folder, error)) return std::strerror(ENOTDIR);
  // A file of its own, unnamed, is what tells: the folder's mode alone does
  // not (a read-only file system, an administrator's rights).
  int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    close(fd);
    return std::nullopt;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR) return std::strerror(errno);
  std::string probe = folder + "/.vantrel-probe-XXXXXX";
  fd = mkstemp(probe.data());
  if (fd < 0) return std::strerror(errno);
  close(fd);
  unlink(probe.c_str());
  return std::nullopt;
}

}  // namespace vantrel::shell
