// Files dragged onto the window from outside: the page hears of them as
// "window:file-drop" events (enter, over, leave, drop with the paths).
#include "bridge_rules.hpp"
#include "internal.hpp"

#include <string>
#include <utility>
#include <vector>

namespace fw::detail {

namespace {

// Reports whether the drag offers its data as a "text/uri-list" target, which is how file drags
// arrive.
bool has_uri_list(GdkDragContext* context) {
  const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  }
  return false;
}

// Only files dragged in from outside are the page's drop events; drags that
// start inside the page keep the web view's own handling.
bool is_file_drag(GtkWidget* widget, GdkDragContext* context) {
  (void)widget;
  // A drag that started in this process has a source widget, so a null source together with a URI
  // list marks files coming from outside.
  return gtk_drag_get_source_widget(context) == nullptr && has_uri_list(context);
}

// Builds the payload for every drop event; "enter", "over" and "leave" pass an empty path list, so
// the page always receives a "paths" array and a position.
nlohmann::json drop_payload(const char* type, std::vector<std::string> paths, int x, int y) {
  nlohmann::json paths_json = nlohmann::json::array();
  for (auto& p : paths) paths_json.push_back(std::move(p));
  return nlohmann::json{{"type", type}, {"paths", std::move(paths_json)}, {"position", {{"x", x}, {"y", y}}}};
}

struct DropSignals {
  static gboolean drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    if (!is_file_drag(widget, context)) return FALSE;
    // Accepting as a copy tells the source that a drop here will be taken.
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    auto* core = &w->core();
    // The first motion of a drag is reported as "enter". Later motions are reported as "over" only
    // when the point moves, so a drag held still at (10, 20) emits nothing more.
    if (!w->drag_inside) {
      w->drag_inside = true;
      w->drag_x = x;
      w->drag_y = y;
      core->emit("window:file-drop", drop_payload("enter", {}, x, y));
    } else if (x != w->drag_x || y != w->drag_y) {
      w->drag_x = x;
      w->drag_y = y;
      core->emit("window:file-drop", drop_payload("over", {}, x, y));
    }
    return TRUE;
  }

  static void drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    // Leaves of drags that never entered, such as drags from inside the page, reach the web view
    // unchanged.
    if (!w->drag_inside) return;
    g_signal_stop_emission_by_name(widget, "drag-leave");
    w->drag_inside = false;
    // GTK sends a leave just before a drop; only a leave with no drop after it
    // is the user taking the files away.
    auto* core = &w->core();
    std::weak_ptr<bool> alive = core->alive();
    const int x = w->drag_x, y = w->drag_y;
    // Queued with now_if_main false, so the check runs after the pending drop handling. By then
    // drag_drop has set dropping, and a leave followed by a drop emits no "leave".
    post_to_main(
        [alive, core, x, y] {
          if (alive.expired() || !core->window() || core->window()->dropping) return;
          core->emit("window:file-drop", drop_payload("leave", {}, x, y));
        },
        false);
  }

  static gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    if (!is_file_drag(widget, context)) return FALSE;
    // Marks the drop so that drag_data_received and the queued leave check can recognise it.
    w->dropping = true;
    w->drag_x = x;
    w->drag_y = y;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    if (!w->dropping) return;
    w->dropping = false;
    // Stopping emission keeps the web view's own handler from receiving the dropped data.
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
      for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
      g_strfreev(list);
    }
    auto paths = bridge::uri_list_to_paths(uris);
    // The drag is reported as failed when no paths came out of the URIs. A "drop" event with an
    // empty list is still emitted.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    // When the position given here is not positive, the point recorded in drag_drop is used
    // instead.
    if (x <= 0 && y <= 0) {
      x = w->drag_x;
      y = w->drag_y;
    }
    w->core().emit("window:file-drop", drop_payload("drop", std::move(paths), x, y));
  }
};

}  // namespace

// All four handlers receive the window as their data pointer, so the window must outlive the
// view's signals.
void connect_file_drop(MainWindow& window, GtkWidget* view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(DropSignals::drag_motion), &window);
  g_signal_connect(view, "drag-leave", G_CALLBACK(DropSignals::drag_leave), &window);
  g_signal_connect(view, "drag-drop", G_CALLBACK(DropSignals::drag_drop), &window);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(DropSignals::drag_data_received), &window);
}

}  // namespace fw::detail
