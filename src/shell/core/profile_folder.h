// Whether the profile folder, where WebKit keeps the page's stored data (its
// history and sign-in), can be made and written. When it cannot, WebKit keeps
// the data in memory only and it is gone at the next start. No GTK here.
#pragma once

#include <optional>
#include <string>

namespace vantrel::shell {

// Makes the folder when it is missing; gives why it cannot be written, if so.
std::optional<std::string> profile_folder_problem(const std::string& folder);

}  // namespace vantrel::shell
