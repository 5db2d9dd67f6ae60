// Basic authorization from the user name and password of a URL (RFC 7617).
#pragma once

#include <string>
#include <string_view>

namespace vantrel::relay {

std::string base64_encode(std::string_view bytes);

// "Basic " + base64(user ":" password); both as the URL holds them, percent-decoded.
std::string basic_authorization(std::string_view username, std::string_view password);

}  // namespace vantrel::relay
