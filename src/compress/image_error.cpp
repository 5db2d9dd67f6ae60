/*
 * Builds the user-facing sentence for each ImageError kind, inserting the format's name and the
 * detail text only where that kind uses them.
 */
#include "compress/image_error.h"

namespace vantrel::compress {

std::string image_error_text(const ImageError& error) {
  // The name is computed for every kind, but kinds whose factories leave the format at its default
  // never put it into their text.
  const std::string name(format_name(error.format));
  switch (error.kind) {
    case ImageError::Kind::UnknownFormat: return "The image format could not be determined";
    case ImageError::Kind::UnsupportedFormat: return "The image format " + name + " is not supported";
    case ImageError::Kind::MemoryLimit: return "Memory limit exceeded";
    case ImageError::Kind::DimensionLimit: return "Image size exceeds limit";
    case ImageError::Kind::Format:
      // An empty detail drops the colon, so the message never ends in ": ".
      if (error.detail.empty()) return "Format error decoding " + name;
      return "Format error decoding " + name + ": " + error.detail;
    case ImageError::Kind::UnsupportedColor:
      return "The encoder or decoder for " + name + " does not support the color type `" + error.detail + "`";
    case ImageError::Kind::UnsupportedFeature:
      return "The decoder for " + name + " does not support the format features " + error.detail;
    case ImageError::Kind::EndOfImage: return "The end of the image has been reached";
  }
  // This line is reached only for a Kind value outside the listed enumerators.
  return "Format error";
}

}  // namespace vantrel::compress
