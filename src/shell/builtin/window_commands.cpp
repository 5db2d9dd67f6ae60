// The window group: the shell's windows, their place, size, states and theme.
// Positions and sizes are physical pixels: logical ones times the scale factor.
#include <algorithm>
#include <cctype>
#include <string>

#include "config/app_context.h"
#include "shell/builtin/answers.h"
#include "shell/builtin/dispatch.h"
#include "shell/builtin/window_parts.h"
#include "shell/core/glib_owner.h"

namespace vantrel::shell::builtin {
namespace {

// What the window settings of the record say about the window.
const config::WindowSettings* settings_of(BuiltinCall& call, GtkWindow* window) {
  // Windows are matched to their settings by label, and the first entry with an equal label wins.
  // An unlabelled window has an empty label, so it matches only an entry whose label is empty.
  const std::string_view label = widget_label(GTK_WIDGET(window));
  for (const config::WindowSettings& settings : call.host->context.config.app.windows)
    if (settings.label == label) return &settings;
  return nullptr;
}

// GTK's integer scale for the window; at 2, a width of 800 logical pixels is reported as 1600.
int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that is not yet realised has no GdkWindow and counts as having no state flag set.
  return gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
}

// A query on the target window.
template <class Query>
BuiltinResult on_window(BuiltinCall& call, Query query) {
  // A failed lookup returns its error before the query runs, so every query receives a real
  // window.
  auto window = target_window(call);
  if (!window) return fail(window.error());
  return query(*window);
}

BuiltinResult list(BuiltinCall&) {
  JsonValue::Array labels;
  for (GtkWindow* window : labelled_windows())
    labels.push_back(JsonValue::string(std::string(widget_label(GTK_WIDGET(window)))));
  return JsonValue::array(std::move(labels));
}

BuiltinResult title(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) {
    const char* text = gtk_window_get_title(window);
    // A window without a title answers "" rather than an error.
    return text_json(text ? text : "");
  });
}

// The client area, without the window manager's frame.
BuiltinResult inner_position(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) {
    int x = 0, y = 0;
    // A realised window reports the screen origin of its client area; otherwise the position
    // GtkWindow keeps is used.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
      gdk_window_get_origin(gdk, &x, &y);
    } else {
      gtk_window_get_position(window, &x, &y);
    }
    const int scale = scale_of(window);
    // The values are widened to 64 bits before scaling, so large or negative coordinates cannot
    // overflow int.
    return position_json(std::int64_t{x} * scale, std::int64_t{y} * scale);
  });
}

// The frame's rectangle, or the client area's where there is no frame.
GdkRectangle frame_of(GtkWindow* window) {
  GdkRectangle frame{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    // The frame extents take in the window manager's decorations where there are any.
    gdk_window_get_frame_extents(gdk, &frame);
  } else {
    // When unrealised, position and size both come from GtkWindow, so the outer values equal the
    // inner ones.
    gtk_window_get_position(window, &frame.x, &frame.y);
    gtk_window_get_size(window, &frame.width, &frame.height);
  }
  return frame;
}

BuiltinResult outer_position(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) {
    const GdkRectangle frame = frame_of(window);
    const int scale = scale_of(window);
    return position_json(std::int64_t{frame.x} * scale, std::int64_t{frame.y} * scale);
  });
}

BuiltinResult inner_size(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) {
    int width = 0, height = 0;
    // A realised window reports its GdkWindow's current size; an unrealised one reports the size
    // GtkWindow holds.
    if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
      width = gdk_window_get_width(gdk);
      height = gdk_window_get_height(gdk);
    } else {
      gtk_window_get_size(window, &width, &height);
    }
    const int scale = scale_of(window);
    // Negative sizes are clamped to 0 before widening to the unsigned type; 300 by 200 at scale 2
    // gives 600 by 400.
    return size_json(std::uint64_t(std::max(width, 0)) * scale, std::uint64_t(std::max(height, 0)) * scale);
  });
}

BuiltinResult outer_size(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) {
    const GdkRectangle frame = frame_of(window);
    const int scale = scale_of(window);
    // The same clamping and scaling as inner_size, applied to the frame rectangle.
    return size_json(std::uint64_t(std::max(frame.width, 0)) * scale, std::uint64_t(std::max(frame.height, 0)) * scale);
  });
}

BuiltinResult scale_factor(BuiltinCall& call) {
  // Sent as a floating-point number although GTK's scale is an integer, so scale 2 answers 2.0.
  return on_window(call, [](GtkWindow* window) { return JsonValue::floating(scale_of(window)); });
}

bool ends_with_dark(std::string_view name) {
  std::string lower(name);
  // Each character goes through unsigned char so std::tolower never sees a negative value;
  // "Adwaita-Dark" then matches "-dark".
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.ends_with("-dark") || lower.ends_with(":dark");
}

// The window's own theme when the settings give one, else the desktop's.
BuiltinResult theme(BuiltinCall& call) {
  auto window = target_window(call);
  if (!window) return fail(window.error());
  // A theme in the window's settings takes precedence over the desktop; settings saying Dark give
  // "dark" whatever the desktop prefers.
  if (const config::WindowSettings* settings = settings_of(call, *window); settings && settings->theme)
    return text_json(*settings->theme == config::Theme::Dark ? "dark" : "light");
  GtkSettings* desktop = gtk_settings_get_for_screen(gtk_window_get_screen(*window));
  gboolean prefer_dark = FALSE;
  gchar* raw_name = nullptr;
  // Both desktop properties are read in one call, and OwnedText takes charge of the caller-owned
  // copy of the theme name that g_object_get returns.
  g_object_get(desktop, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &raw_name, nullptr);
  OwnedText theme_name(raw_name);
  // The answer is dark if the desktop prefers the dark variant or the theme name ends in "-dark"
  // or ":dark", with case ignored. A missing name counts as light.
  const bool dark = prefer_dark || (theme_name && ends_with_dark(theme_name.get()));
  return text_json(dark ? "dark" : "light");
}

// One handler per state flag, instantiated at registration for the fullscreen, iconified and
// maximized flags.
template <GdkWindowState Flag>
BuiltinResult has_state(BuiltinCall& call) {
  // A window with no GdkWindow has no state bits, so each of these answers false for it.
  return on_window(call, [](GtkWindow* window) { return JsonValue::boolean((state_of(window) & Flag) != 0); });
}

BuiltinResult is_focused(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) { return JsonValue::boolean(gtk_window_is_active(window)); });
}

BuiltinResult is_decorated(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) { return JsonValue::boolean(gtk_window_get_decorated(window)); });
}

BuiltinResult is_resizable(BuiltinCall& call) {
  return on_window(call, [](GtkWindow* window) { return JsonValue::boolean(gtk_window_get_resizable(window)); });
}

// GTK has no switch of its own for these two: the window settings say.
BuiltinResult is_maximizable(BuiltinCall& call) {
  auto window = target_window(call);
  if (!window) return fail(window.error());
  const config::WindowSettings* settings = settings_of(call, *window);
  // Both conditions must hold: a window that is not resizable is never maximizable, and with no
  // settings entry only resizability decides.
  return JsonValue::boolean(gtk_window_get_resizable(*window) && (!settings || settings->maximizable));
}

BuiltinResult is_minimizable(BuiltinCall& call) {
  auto window = target_window(call);
  if (!window) return fail(window.error());
  const config::WindowSettings* settings = settings_of(call, *window);
  // With no settings entry for the window, the answer is true.
  return JsonValue::boolean(!settings || settings->minimizable);
}

BuiltinResult is_closable(BuiltinCall& call) {
  // Closable follows GTK's deletable flag on the window.
  return on_window(call, [](GtkWindow* window) { return JsonValue::boolean(gtk_window_get_deletable(window)); });
}

BuiltinResult is_visible(BuiltinCall& call) {
  return on_window(call,
                   [](GtkWindow* window) { return JsonValue::boolean(gtk_widget_get_visible(GTK_WIDGET(window))); });
}

BuiltinResult is_enabled(BuiltinCall& call) {
  return on_window(call,
                   [](GtkWindow* window) { return JsonValue::boolean(gtk_widget_get_sensitive(GTK_WIDGET(window))); });
}

BuiltinResult is_always_on_top(BuiltinCall& call) {
  auto window = target_window(call);
  if (!window) return fail(window.error());
  const config::WindowSettings* settings = settings_of(call, *window);
  // True when the window manager reports the window as kept above, or when the settings ask for
  // always-on-top even though the flag is not set.
  const bool above = (state_of(*window) & GDK_WINDOW_STATE_ABOVE) != 0;
  return JsonValue::boolean(above || (settings && settings->always_on_top));
}

// Android and iOS names of the window's place in the system; none here.
BuiltinResult activity_name(BuiltinCall&) { return fail(std::string("activity names exist only on Android")); }
// These exist only so the command names resolve; both always fail, with a text naming the platform
// that has them.
BuiltinResult scene_identifier(BuiltinCall&) { return fail(std::string("scene identifiers exist only on iOS")); }

// What the drag region's double click does: maximise, or restore.
BuiltinResult internal_toggle_maximize(BuiltinCall& call) {
  auto window = target_window(call);
  if (!window) return fail(window.error());
  const config::WindowSettings* settings = settings_of(call, *window);
  // On a window that cannot be maximised this returns null without an error, using the same rule
  // as is_maximizable.
  if (!gtk_window_get_resizable(*window) || (settings && !settings->maximizable)) return JsonValue::null();
  // Flips on the current state: a maximised window is restored and any other window is maximised.
  // The change is only requested here, not waited for.
  if (state_of(*window) & GDK_WINDOW_STATE_MAXIMIZED) {
    gtk_window_unmaximize(*window);
  } else {
    gtk_window_maximize(*window);
  }
  return JsonValue::null();
}

}  // namespace

// Registers every command under the "window" group; the three state queries share has_state, each
// instantiated with its own flag.
void add_window_commands(HandlerTable& table) {
  table.add("window", "list", list);
  table.add("window", "title", title);
  table.add("window", "inner_position", inner_position);
  table.add("window", "outer_position", outer_position);
  table.add("window", "inner_size", inner_size);
  table.add("window", "outer_size", outer_size);
  table.add("window", "scale_factor", scale_factor);
  table.add("window", "theme", theme);
  table.add("window", "is_fullscreen", has_state<GDK_WINDOW_STATE_FULLSCREEN>);
  table.add("window", "is_minimized", has_state<GDK_WINDOW_STATE_ICONIFIED>);
  table.add("window", "is_maximized", has_state<GDK_WINDOW_STATE_MAXIMIZED>);
  table.add("window", "is_focused", is_focused);
  table.add("window", "is_decorated", is_decorated);
  table.add("window", "is_resizable", is_resizable);
  table.add("window", "is_maximizable", is_maximizable);
  table.add("window", "is_minimizable", is_minimizable);
  table.add("window", "is_closable", is_closable);
  table.add("window", "is_visible", is_visible);
  table.add("window", "is_enabled", is_enabled);
  table.add("window", "is_always_on_top", is_always_on_top);
  table.add("window", "activity_name", activity_name);
  table.add("window", "scene_identifier", scene_identifier);
  table.add("window", "internal_toggle_maximize", internal_toggle_maximize);
  // The monitor commands are added to the same table after the window commands.
  add_monitor_commands(table);
}

}  // namespace vantrel::shell::builtin
