// What a decoder reports when it cannot hand back an image, and its text.
#pragma once

#include <string>

#include "compress/signature.h"

namespace vantrel::compress {

struct ImageError {
  enum class Kind {
    UnknownFormat,       // no signature matched
    UnsupportedFormat,   // recognised, but no decoder here
    MemoryLimit,         // the samples or the decoder's working memory would pass the limit
    DimensionLimit,      // the decoder's own size limit
    Format,              // not a valid file of the format; `detail` describes the fault
    UnsupportedColor,    // `detail` names the colour type
    UnsupportedFeature,  // `detail` names the feature
    EndOfImage,          // the file holds no image to read
  };

  Kind kind = Kind::Format;
  ImageFormat format = ImageFormat::Png;
  std::string detail;

  static ImageError unknown_format() { return {Kind::UnknownFormat, {}, {}}; }
  static ImageError unsupported_format(ImageFormat f) { return {Kind::UnsupportedFormat, f, {}}; }
  static ImageError memory_limit() { return {Kind::MemoryLimit, {}, {}}; }
  static ImageError dimension_limit() { return {Kind::DimensionLimit, {}, {}}; }
  static ImageError format_error(ImageFormat f, std::string description) {
    return {Kind::Format, f, std::move(description)};
  }
  static ImageError unsupported_color(ImageFormat f, std::string color) {
    return {Kind::UnsupportedColor, f, std::move(color)};
  }
  static ImageError unsupported_feature(ImageFormat f, std::string feature) {
    return {Kind::UnsupportedFeature, f, std::move(feature)};
  }
  static ImageError end_of_image() { return {Kind::EndOfImage, {}, {}}; }
};

// The message that CompressError::Decode carries.
std::string image_error_text(const ImageError& error);

}  // namespace vantrel::compress
