// The window group's monitors and cursor, in physical pixels.
#include <string>

#include "shell/builtin/answers.h"
#include "shell/builtin/dispatch.h"

namespace vantrel::shell::builtin {
namespace {

// GDK rectangles are in logical pixels; multiplying by the scale gives physical ones, e.g. x 1920
// at scale 2 becomes 3840. Widening to 64 bits first keeps the product from overflowing.
JsonValue rectangle_json(const GdkRectangle& r, int scale) {
  return JsonValue::object({
      {"position", position_json(std::int64_t{r.x} * scale, std::int64_t{r.y} * scale)},
      {"size", size_json(std::uint64_t(r.width) * scale, std::uint64_t(r.height) * scale)},
  });
}

// A null monitor becomes JSON null; otherwise the object has name, position, size, work_area and
// scale_factor, in that order.
JsonValue monitor_json(GdkMonitor* monitor) {
  if (!monitor) return JsonValue::null();
  GdkRectangle geometry{}, work_area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  JsonValue out = rectangle_json(geometry, scale);
  // Inserted at the front so the name leads the object.
  out.as_object().insert(out.as_object().begin(), {"name", model ? JsonValue::string(model) : JsonValue::null()});
  out.set_member("work_area", rectangle_json(work_area, scale));
  out.set_member("scale_factor", JsonValue::floating(scale));
  return out;
}

// Without a window the call falls back to the default display.
GdkDisplay* display_of(BuiltinCall& call) {
  return call.window ? gtk_widget_get_display(GTK_WIDGET(call.window)) : gdk_display_get_default();
}

// The monitor that holds the largest part of the window.
BuiltinResult current_monitor(BuiltinCall& call) {
  // A window not yet realized has no GdkWindow and answers null rather than an error.
  auto window = target_window(call);
  if (!window) return fail(window.error());
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(*window));
  if (!gdk) return JsonValue::null();
  return monitor_json(gdk_display_get_monitor_at_window(display_of(call), gdk));
}

// None when the system names no primary monitor.
BuiltinResult primary_monitor(BuiltinCall& call) {
  return monitor_json(gdk_display_get_primary_monitor(display_of(call)));
}

BuiltinResult available_monitors(BuiltinCall& call) {
  GdkDisplay* display = display_of(call);
  JsonValue::Array monitors;
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i)
    monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return JsonValue::array(std::move(monitors));
}

// The monitor whose physical rectangle holds the point; none outside every one.
BuiltinResult monitor_from_point(BuiltinCall& call) {
  auto x = call.args.f64("x");
  if (!x) return fail(x.error());
  auto y = call.args.f64("y");
  if (!y) return fail(y.error());
  GdkDisplay* display = display_of(call);
  for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle g{};
    gdk_monitor_get_geometry(monitor, &g);
    // The monitor's logical rectangle is scaled to physical and tested half-open: a monitor at x
    // 1920, width 1920, scale 2 covers 3840 up to, not including, 7680. The first monitor that
    // matches wins.
    const double scale = gdk_monitor_get_scale_factor(monitor);
    if (*x >= g.x * scale && *x < (g.x + g.width) * scale && *y >= g.y * scale && *y < (g.y + g.height) * scale)
      return monitor_json(monitor);
  }
  return JsonValue::null();
}

BuiltinResult cursor_position(BuiltinCall& call) {
  GdkDisplay* display = display_of(call);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return fail(std::string("the display has no pointer"));
  int x = 0, y = 0;
  // GDK gives logical pixels; they are scaled by the calling window's factor, or by 1 when there
  // is no window.
  gdk_device_get_position(pointer, nullptr, &x, &y);
  const int scale = call.window ? gtk_widget_get_scale_factor(GTK_WIDGET(call.window)) : 1;
  return position_json(std::int64_t{x} * scale, std::int64_t{y} * scale);
}

}  // namespace

// Registers each monitor command under the "window" group.
void add_monitor_commands(HandlerTable& table) {
  table.add("window", "current_monitor", current_monitor);
  table.add("window", "primary_monitor", primary_monitor);
  table.add("window", "available_monitors", available_monitors);
  table.add("window", "monitor_from_point", monitor_from_point);
  table.add("window", "cursor_position", cursor_position);
}

}  // namespace vantrel::shell::builtin
