// The accessors of a parsed URL, and the one change it allows.
#include "url/url.h"

#include "url/percent_encode.h"
#include "url/scheme.h"

namespace vantrel::url {

namespace {

// Offsets are half-open: begin is included and end is not. An absent part is an empty range, so it
// gives an empty view.
std::string_view slice(const std::string& s, std::uint32_t begin, std::uint32_t end) {
  return std::string_view(s).substr(begin, end - begin);
}

}  // namespace

std::string_view Url::scheme() const { return slice(href_, 0, scheme_end_); }
std::string_view Url::username() const { return slice(href_, username_begin_, username_end_); }
std::string_view Url::password() const { return slice(href_, password_begin_, password_end_); }
std::string_view Url::host() const { return slice(href_, host_begin_, host_end_); }
std::string_view Url::path() const { return slice(href_, path_begin_, search_begin_); }
std::string_view Url::search() const { return slice(href_, search_begin_, hash_begin_); }
// The fragment runs to the end of href_, because nothing is serialized after it.
std::string_view Url::hash() const { return slice(href_, hash_begin_, static_cast<std::uint32_t>(href_.size())); }

std::optional<std::uint16_t> Url::port_or_default() const {
  // port_ is set only when the URL names a port that is not the default, so the scheme's default
  // fills the gap.
  if (port_) return port_;
  return detail::default_port(scheme());
}

bool Url::is_special() const { return detail::is_special_scheme(scheme()); }

Url Url::without_credentials() const {
  if (username_begin_ == username_end_ && password_begin_ == password_end_) return *this;
  // Credentials exist only beside a host: cut from the user name to the host.
  Url out = *this;
  const std::uint32_t cut = host_begin_ - username_begin_;
  out.href_.erase(username_begin_, cut);
  // Each credential range collapses to an empty range at the cut point, where the host now begins.
  out.username_end_ = out.password_begin_ = out.password_end_ = username_begin_;
  // Only offsets after the cut shift left. scheme_end_ and username_begin_ lie before it and stay
  // as they are.
  out.host_begin_ -= cut;
  out.host_end_ -= cut;
  out.path_begin_ -= cut;
  out.search_begin_ -= cut;
  out.hash_begin_ -= cut;
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // i + 2 < size keeps both digits inside the text. "%41" gives "A", while "%4", "%zz" and a
    // trailing "%" are copied unchanged.
    if (text[i] == '%' && i + 2 < text.size() && detail::is_hex_digit(text[i + 1]) &&
        detail::is_hex_digit(text[i + 2])) {
      // hex_value reads both cases, because OR-ing with 0x20 lowers A-F. Two digits give at most
      // 255, so the result fits in a byte.
      out += static_cast<char>(detail::hex_value(text[i + 1]) * 16 + detail::hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vantrel::url
