#include "shell/bridge/local_origin.h"

namespace vantrel::shell {

// A prefix alone would let "vantrel://localhost.example/" in.
bool on_origin(std::string_view url, std::string_view origin) {
  return !origin.empty() && url.size() > origin.size() && url.starts_with(origin) && url[origin.size()] == '/';
}

}  // namespace vantrel::shell
