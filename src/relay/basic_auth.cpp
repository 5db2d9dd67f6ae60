/*
 * Builds an HTTP Basic authorization value. The user name and password are percent-decoded, joined
 * by a colon, and base64-encoded with the standard alphabet and '=' padding.
 */
#include "relay/basic_auth.h"

#include "url/url.h"

namespace vantrel::relay {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Reserves exactly the padded length, four characters for each started group of three bytes.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group of three bytes becomes four characters of six bits each.
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte gives two characters and "==", two give three characters and "=", so "M"
  // encodes as "TQ==".
  if (rest > 0) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string basic_authorization(std::string_view username, std::string_view password) {
  std::string credentials = url::percent_decode(username);
  credentials += ':';
  credentials += url::percent_decode(password);
  return "Basic " + base64_encode(credentials);
}

}  // namespace vantrel::relay
