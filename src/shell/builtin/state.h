// What the built-in commands see of the host that runs them, and what they
// keep for its pages for the whole run. Used on the event-loop thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>

#include "config/app_context.h"
#include "shell/builtin/directories.h"
#include "shell/builtin/event_bus.h"
#include "shell/builtin/menu_model.h"
#include "shell/builtin/resource_table.h"
#include "shell/builtin/window_parts.h"
#include "shell/core/image_decoder.h"

namespace vantrel::shell::builtin {

// The menus installed as menu bars, and the widgets drawn for them now.
struct MenuBars {
  std::shared_ptr<MenuNode> app_menu;  // on every window without one of its own
  std::map<GtkWindow*, std::shared_ptr<MenuNode>> window_menus;
  std::map<GtkWindow*, GtkWidget*> drawn;             // the menu bar widget in each window
  std::map<GtkWindow*, GtkAccelGroup*> accelerators;  // owned by the window
};

struct BuiltinState {
  ResourceTable resources;
  EventBus events;
  EventBus app_listeners;
  MenuBars menu_bars;
  DirectoryContext directories;
  // Which page each web view shows: a callback registered by an earlier page
  // of the same view must not reach the one it shows now.
  std::map<std::uint64_t, std::uint64_t> pages;
};

// The host owns one for the whole run and marks its windows and web views
// for the commands (window_parts.h).
struct Host {
  Host(const config::AppContext& record, const WebViews& views) : context(record), webviews(views) {}

  const config::AppContext& context;  // the record the host was built from
  const WebViews& webviews;
  ImageDecoder decode_image = nullptr;  // the program's (Builder::image_decoder)
  std::unique_ptr<BuiltinState> state;  // made on first use
};

BuiltinState& builtin_state(Host* host);

// The page a web view shows now (a number that each navigation moves on).
std::uint64_t current_page(Host* host, std::uint64_t webview);

// Follows the web view's navigations: the page that goes takes its listeners.
void attach_webview(Host* host, WebKitWebView* view);

}  // namespace vantrel::shell::builtin
