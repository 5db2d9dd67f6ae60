/*
 * Turns each kind of relay failure into the text the page reads, through one visitor overload for
 * each alternative of RelayError.
 */
#include "relay/relay_error.h"

namespace vantrel::relay {
namespace {

struct TextOf {
  std::string operator()(const HttpError& error) const { return error.text(); }
  std::string operator()(const InvalidMethod&) const { return "invalid HTTP method"; }
  std::string operator()(const UploadRefused& refused) const { return refused.code.value_or("upload_failed"); }
};

}  // namespace

std::string error_text(const RelayError& error) { return std::visit(TextOf{}, error); }

}  // namespace vantrel::relay
