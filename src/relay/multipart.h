// The upload's multipart form: one file part under the name "file".
//
// On the wire, with B the boundary, H the part's header and N the file:
//   "--" B CRLF  H CRLF CRLF  N  CRLF  "--" B "--" CRLF
// so the form is H + N + 150 bytes long (B has 67 characters).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "relay/http_request.h"

namespace vantrel::relay {

// Four numbers of this thread's random sequence, each as 16 lower-case hex
// digits, joined by "-".
std::string make_boundary();

// The part's header: Content-Disposition with the name "file" and the file
// name (backslash, double quote, CR and LF escaped with a backslash, nothing
// else changed), then Content-Type.
std::string part_header(std::string_view filename, std::string_view media_type);

// The form as a stream: its small pieces, and the file moved in, not copied.
class MultipartForm final : public BodyStream {
 public:
  MultipartForm(std::string boundary, std::string_view filename, std::string_view media_type,
                std::vector<std::uint8_t> file);

  const std::string& boundary() const { return boundary_; }
  std::string content_type() const { return "multipart/form-data; boundary=" + boundary_; }

  std::uint64_t length() const override { return opening_.size() + file_.size() + closing_.size(); }
  std::size_t read(std::span<char> out) override;

 private:
  std::string boundary_;
  std::string opening_;  // "--" B CRLF H CRLF CRLF
  std::vector<std::uint8_t> file_;
  std::string closing_;  // CRLF "--" B "--" CRLF
  std::uint64_t offset_ = 0;
};

}  // namespace vantrel::relay
