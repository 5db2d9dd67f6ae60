// How the client follows a redirect reply: which replies it follows, and how
// the request changes for the next hop.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "relay/http_request.h"
#include "url/url.h"

namespace vantrel::relay {

// At most this many redirects in a row are followed.
inline constexpr std::size_t kMaxRedirects = 10;

// Where a reply sends the request next: its Location resolved against the
// URL that answered, for a 301, 302, 303, 307 or 308. None when the reply is
// no such redirect, its Location is missing, not UTF-8 or does not resolve,
// or a 307 or 308 would have to send a streamed body again; the reply is
// then the final one.
std::optional<url::Url> redirect_target(std::uint16_t status, std::optional<std::string_view> location,
                                        const Request& request);

// Turns `request` into the next hop's request to `target`: method and body
// as the status says, Referer, and the credentials removed when the target is
// another host or port.
void redirect_request(Request& request, std::uint16_t status, const url::Url& target);

}  // namespace vantrel::relay
