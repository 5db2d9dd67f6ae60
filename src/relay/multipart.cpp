/*
 * Builds the upload body from a random boundary and the part header. The form is then a stream
 * that hands out the opening, the file bytes and the closing in turn, keeping its place between
 * read calls.
 */
#include "relay/multipart.h"

#include <algorithm>
#include <cstring>

#include "relay/siphash.h"

namespace vantrel::relay {

std::string make_boundary() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(67);
  // Four groups of 16 digits plus three dashes make the 67 characters reserved. Each value is
  // written from its highest four bits down.
  for (int n = 0; n < 4; ++n) {
    if (n > 0) out += '-';
    const std::uint64_t value = next_thread_random();
    for (int shift = 60; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 15];
  }
  return out;
}

std::string part_header(std::string_view filename, std::string_view media_type) {
  std::string out = "Content-Disposition: form-data; name=\"file\"; filename=\"";
  for (char c : filename) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      // CR and LF stay in the name, each with a backslash put before it.
      case '\r': out += "\\\r"; break;
      case '\n': out += "\\\n"; break;
      default: out += c;
    }
  }
  out += "\"\r\nContent-Type: ";
  out += media_type;
  return out;
}

MultipartForm::MultipartForm(std::string boundary, std::string_view filename, std::string_view media_type,
                             std::vector<std::uint8_t> file)
    : boundary_(std::move(boundary)), file_(std::move(file)) {
  opening_ = "--" + boundary_ + "\r\n" + part_header(filename, media_type) + "\r\n\r\n";
  closing_ = "\r\n--" + boundary_ + "--\r\n";
}

std::size_t MultipartForm::read(std::span<char> out) {
  std::size_t written = 0;
  const auto copy_from = [&](const char* piece, std::uint64_t piece_size, std::uint64_t piece_begin) {
    // Skips the piece when `out` is full or offset_ lies outside the piece. An empty file is
    // always skipped this way.
    if (written == out.size() || offset_ >= piece_begin + piece_size || offset_ < piece_begin) return;
    const std::uint64_t at = offset_ - piece_begin;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece_size - at, out.size() - written));
    std::memcpy(out.data() + written, piece + at, n);
    written += n;
    offset_ += n;
  };
  const std::uint64_t file_begin = opening_.size();
  const std::uint64_t closing_begin = file_begin + file_.size();
  // The three calls run in order and offset_ moves after each copy, so one read can run from the
  // opening into the file and on into the closing. Once offset_ reaches length(), every piece is
  // skipped and 0 is returned.
  copy_from(opening_.data(), opening_.size(), 0);
  copy_from(reinterpret_cast<const char*>(file_.data()), file_.size(), file_begin);
  copy_from(closing_.data(), closing_.size(), closing_begin);
  return written;
}

}  // namespace vantrel::relay
