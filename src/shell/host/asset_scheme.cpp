// The app-local origin: every request is answered from the packed assets,
// except the page's reads of files dropped on it.
#include "config/asset_protocol.h"
#include "shell/host/application.h"
#include "shell/host/file_drop.h"

namespace vantrel::shell {

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  if (answer_dropped_file(request)) return;
  auto* app = static_cast<Application*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  config::AssetAnswer answer = config::answer_asset_request(*app->context.assets, path ? path : "");
  finish_with(request, bytes_from_vector(std::move(answer.body)), answer.status, answer.content_type.c_str());
}

}  // namespace vantrel::shell
