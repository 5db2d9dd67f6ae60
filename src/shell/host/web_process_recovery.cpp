#include "shell/host/web_process_recovery.h"

#include <memory>
#include <utility>

#include "shell/builtin/window_parts.h"
#include "shell/core/restart_budget.h"

namespace vantrel::shell {
namespace {

struct Recovery {
  Application* app;
  std::string page_url;
  RestartBudget budget;
};

struct Reason {
  const char* shown;   // in the dialog, in the page's language
  const char* logged;  // on standard error
};

Reason reason_of(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return {"超出了内存限制（memory limit）", "exceeded its memory limit"};
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return {"被终止（terminated）", "was terminated"};
    case WEBKIT_WEB_PROCESS_CRASHED:
    default: return {"崩溃（crashed）", "crashed"};
  }
}

// What the loop does once WebKit's signal has returned: a window that WebKit
// is still telling about must not be destroyed, nor a nested loop run, inside it.
struct AfterEnd {
  Application* app;
  Ref<WebKitWebView> view;
  std::string url;  // to load again, or empty
  Reason reason;    // why the window is given up on, when `url` is empty
};

gboolean load_again(gpointer data) {
  std::unique_ptr<AfterEnd> after(static_cast<AfterEnd*>(data));
  webkit_web_view_load_uri(after->view.get(), after->url.c_str());
  return G_SOURCE_REMOVE;
}

gboolean give_up(gpointer data) {
  std::unique_ptr<AfterEnd> after(static_cast<AfterEnd*>(data));
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(after->view.get()));
  GtkWindow* window = GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
  GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                                             "页面一再意外退出，此窗口将关闭");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog),
                                           "页面的网页进程在一分钟内结束了 %d 次，最后一次%s。",
                                           RestartBudget::kMaxEnds, after->reason.shown);
  gtk_window_set_title(GTK_WINDOW(dialog), "Vantrel");
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  after->app->run_failure = "the page's web process ended " + std::to_string(RestartBudget::kMaxEnds) +
                            " times within a minute; it " + after->reason.logged + " the last time";
  if (window) gtk_widget_destroy(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason why, gpointer data) {
  auto* recovery = static_cast<Recovery*>(data);
  Application* app = recovery->app;
  // Their answers would go to a page that no longer exists.
  app->pending_calls.drop_all(WebViewRef{builtin::webview_id(app->webviews, view)});
  const Reason reason = reason_of(why);
  auto view_ref = Ref<WebKitWebView>::retain(view);
  if (!recovery->budget.allows_restart(RestartBudget::Clock::now())) {
    g_printerr("the page's web process %s again; closing its window\n", reason.logged);
    g_idle_add(give_up, new AfterEnd{app, std::move(view_ref), {}, reason});
    return;
  }
  g_printerr("the page's web process %s; showing the page again\n", reason.logged);
  g_idle_add(load_again, new AfterEnd{app, std::move(view_ref), recovery->page_url, reason});
}

}  // namespace

void recover_ended_web_processes(Application* app, WebKitWebView* view, std::string page_url) {
  auto* recovery = new Recovery{app, std::move(page_url), {}};
  g_signal_connect_data(
      view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), recovery,
      [](gpointer data, GClosure*) { delete static_cast<Recovery*>(data); }, GConnectFlags{});
}

}  // namespace vantrel::shell
