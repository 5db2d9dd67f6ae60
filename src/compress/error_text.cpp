/*
 * Turns a CompressError into one line of text, using a separate prefix for each alternative of its
 * kind variant.
 */
#include "compress/compress.h"
#include "compress/encode.h"

namespace vantrel::compress {

namespace {

struct TextOf {
  std::string operator()(const CompressError::Decode& e) const { return "decode failed: " + e.message; }
  std::string operator()(const CompressError::TooLarge& e) const {
    return "image too large: " + std::to_string(e.width) + "x" + std::to_string(e.height);
  }
  std::string operator()(const CompressError::Encode& e) const {
    return "encode failed: libwebp error " + std::to_string(e.code) + " (" + std::string(webp_error_name(e.code)) + ")";
  }
};

}  // namespace

// std::visit calls the TextOf overload for whichever alternative is held. For example, TooLarge
// with 5000 and 4000 gives "image too large: 5000x4000".
std::string compress_error_text(const CompressError& error) { return std::visit(TextOf{}, error.kind); }

}  // namespace vantrel::compress
