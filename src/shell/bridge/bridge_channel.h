// The app's half of the command bridge: takes the calls that the web-process
// extension sends from a web view's pages, checks each one's key, reads its
// body and hands it to the host; carries each call's one answer back.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

#include "shell/core/call.h"
#include "shell/core/pending_calls.h"

namespace vantrel::shell {

// Where a call comes from: the calling web view, and whether the calling page
// is the packed page on the app-local origin (the transport tells).
struct CallSource {
  WebKitWebView* webview = nullptr;
  bool local_page = false;
};

// What the host does for the bridge; it outlives every web view it takes the
// calls of. Used on the event-loop thread only.
class CallTaker {
 public:
  // The number that names the web view in its calls.
  virtual std::uint64_t webview_id(WebKitWebView* view) = 0;
  // Where the calls of each web view wait for their answer.
  virtual PendingCalls& pending_calls() = 0;
  // A call whose key has been checked and whose body has been read; answered
  // through `responder` exactly once, now or later.
  virtual void take(CallSource source, std::string command, InvokeArgs args, CallResponder responder) = 0;

 protected:
  ~CallTaker() = default;
};

// The key that the bridge script of the view's pages sends with each call; a
// call with any other key is dropped.
void set_invoke_key(WebKitWebView* view, const std::string& key);

// Takes the calls of the view's pages from now on; a view is connected once.
void connect_command_bridge(WebKitWebView* view, CallTaker& taker);

}  // namespace vantrel::shell
