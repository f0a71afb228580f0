// The application on GTK 3 + WebKitGTK: builder, event loop, main window, events
// to the page, the asynchronous runtime and the framework's own facilities.
#include "bridge_rules.hpp"
#include "internal.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

namespace fw {

namespace detail {

// ---------------------------------------------------------------- main loop

namespace {

// Carries a std::function through GLib's gpointer. free_main_task deletes it when the source is
// destroyed.
struct MainTask {
  std::function<void()> task;
};

// An exception must not unwind through GLib's C frames, so every exception is caught and logged
// here.
gboolean run_main_task(gpointer data) {
  auto* t = static_cast<MainTask*>(data);
  try {
    t->task();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "task on the main loop failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "task on the main loop failed\n");
  }
  // Each posted task runs once. Removing the source then calls free_main_task.
  return G_SOURCE_REMOVE;
}

void free_main_task(gpointer data) { delete static_cast<MainTask*>(data); }

}  // namespace

// When now_if_main is set and the caller already owns the default context, the task runs inline.
// Otherwise it is queued, and callers that pass false always get it later, after the current
// handler returns.
void post_to_main(std::function<void()> task, bool now_if_main) {
  GMainContext* main = g_main_context_default();
  if (now_if_main && g_main_context_is_owner(main)) {
    task();
    return;
  }
  GSource* source = g_idle_source_new();
  // Default priority puts the task beside ordinary event sources instead of the idle priority,
  // which runs only when nothing else is pending.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_main_task, new MainTask{std::move(task)}, free_main_task);
  // Attaching wakes the main context from any thread. The context holds the source after that, so
  // the local reference is dropped.
  g_source_attach(source, main);
  g_source_unref(source);
}

// ---------------------------------------------------------------- workers

WorkerPool::WorkerPool(unsigned threads) {
  // Each thread runs work() until shutdown. Zero threads leaves posted tasks queued and never run.
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { shutdown(); }

void WorkerPool::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // A post after shutdown has begun is dropped without running.
    if (stopping_) return;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

// Safe to call twice: the second call finds threads_ already empty. The destructor calls it as
// well.
void WorkerPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  threads_.clear();
}

void WorkerPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // A worker returns only when stopping and the queue is empty, so shutdown waits for every
      // task already queued to run.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // Caught so that a failing task neither ends the worker thread nor reaches std::terminate.
    try {
      task();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "worker task failed: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "worker task failed\n");
    }
  }
}

// ---------------------------------------------------------------- window

namespace {

// Styles the buttons that window_button makes. The role class (close, minimize, zoom) picks each
// colour.
constexpr const char* kWindowButtonsCss = R"CSS(
.tovrin-window-buttons { background: transparent; }
.tovrin-window-button {
  min-width: 12px; min-height: 12px; padding: 0; margin: 0;
  border: 1px solid rgba(0, 0, 0, 0.18); border-radius: 50%;
  background-image: none; box-shadow: none; outline: none;
}
.tovrin-window-button.close { background-color: #ff5f57; }
.tovrin-window-button.minimize { background-color: #febc2e; }
.tovrin-window-button.zoom { background-color: #28c840; }
.tovrin-window-button:hover { opacity: 0.85; }
.tovrin-window-button:backdrop { background-color: #d0d0d0; }
)CSS";

// Where the window buttons sit over the page's top-left corner.
constexpr int kButtonsLeft = 13;
constexpr int kButtonsTop = 13;
constexpr int kButtonSpacing = 8;

void on_close_clicked(GtkButton*, gpointer data) { gtk_window_close(GTK_WINDOW(data)); }
void on_minimize_clicked(GtkButton*, gpointer data) { gtk_window_iconify(GTK_WINDOW(data)); }
void on_zoom_clicked(GtkButton*, gpointer data) {
  auto* window = GTK_WINDOW(data);
  if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
  else gtk_window_maximize(window);
}

// The button takes no keyboard focus, so clicking it leaves focus in the page. role is both its
// CSS class and its colour.
GtkWidget* window_button(const char* role, GCallback clicked, GtkWindow* window) {
  GtkWidget* button = gtk_button_new();
  gtk_widget_set_can_focus(button, FALSE);
  gtk_widget_set_size_request(button, 12, 12);
  gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
  GtkStyleContext* style = gtk_widget_get_style_context(button);
  gtk_style_context_add_class(style, "tovrin-window-button");
  gtk_style_context_add_class(style, role);
  g_signal_connect(button, "clicked", clicked, window);
  return button;
}

// Installs the provider for the whole screen once per process. Later windows share it, and the
// screen keeps its own reference.
void install_css_once() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kWindowButtonsCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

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
  // The source widget is null only when the drag began outside this process.
  return gtk_drag_get_source_widget(context) == nullptr && has_uri_list(context);
}

// For example, a drop at 10,20 gives {"type":"drop","paths":[...],"position":{"x":10,"y":20}}.
nlohmann::json drop_payload(const char* type, std::vector<std::string> paths, int x, int y) {
  nlohmann::json paths_json = nlohmann::json::array();
  for (auto& p : paths) paths_json.push_back(std::move(p));
  return nlohmann::json{{"type", type}, {"paths", std::move(paths_json)}, {"position", {{"x", x}, {"y", y}}}};
}

struct WindowSignals {
  static gboolean button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    // Records only single primary presses, not double-click events, for start_dragging to use.
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
      w->last_press = {event->button, event->x_root, event->y_root, event->time, true};
    }
    // Returning FALSE passes the click on to the web view as well.
    return FALSE;
  }

  static gboolean button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A drag may only start while the press that asked for it is still held.
    if (event->button == GDK_BUTTON_PRIMARY) static_cast<MainWindow*>(data)->last_press.valid = false;
    return FALSE;
  }

  // The first motion sends "enter". Later motions send "over" only when the position changed.
  // Returning TRUE claims the drag; other drags fall through to the web view.
  static gboolean drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    if (!is_file_drag(widget, context)) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    auto* core = &w->core();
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
    if (!w->drag_inside) return;
    // Keeps the web view's own leave handling from running for a file drag it never saw.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    w->drag_inside = false;
    // GTK sends a leave just before a drop; only a leave with no drop after it
    // is the user taking the files away.
    auto* core = &w->core();
    // Queued with now_if_main false, so it runs after a drag-drop that GTK sends right after this
    // leave. By then dropping is set and no "leave" is sent. The weak alive pointer skips the task
    // if the core is gone.
    std::weak_ptr<bool> alive = core->alive;
    const int x = w->drag_x, y = w->drag_y;
    post_to_main(
        [alive, core, x, y] {
          if (alive.expired() || !core->window || core->window->dropping) return;
          core->emit("window:file-drop", drop_payload("leave", {}, x, y));
        },
        false);
  }

  static gboolean drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    if (!is_file_drag(widget, context)) return FALSE;
    // drag_data_received sees this flag, and so does the queued leave task.
    w->dropping = true;
    w->drag_x = x;
    w->drag_y = y;
    // The URIs arrive later in drag_data_received.
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
    return TRUE;
  }

  static void drag_data_received(GtkWidget* widget, GdkDragContext* context, gint x, gint y,
                                 GtkSelectionData* selection, guint, guint time, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    // Data that no drop of ours asked for goes on to the web view untouched.
    if (!w->dropping) return;
    w->dropping = false;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
      for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
      g_strfreev(list);
    }
    auto paths = bridge::uri_list_to_paths(uris);
    // The source is told the drop succeeded only when at least one path came out of the list.
    gtk_drag_finish(context, !paths.empty(), FALSE, time);
    // When the data arrives at 0,0 or less, the position saved by drag_drop is used instead.
    if (x <= 0 && y <= 0) {
      x = w->drag_x;
      y = w->drag_y;
    }
    w->core().emit("window:file-drop", drop_payload("drop", std::move(paths), x, y));
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document has none of the old one's callbacks.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<MainWindow*>(data)->core().listeners.clear();
  }

  // Setting the level back to 1 notifies again, but the second call finds 1.0 and stops.
  static void zoom_changed(GObject* view, GParamSpec*, gpointer) {
    // The page zooms itself; the web view's own zoom stays at 1.
    if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0) {
      webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
    }
  }

  static void view_close(WebKitWebView*, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    if (w->gtk_window()) gtk_widget_destroy(GTK_WIDGET(w->gtk_window()));
  }

  static gboolean delete_event(GtkWidget*, GdkEvent*, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    // Returning FALSE lets GTK go on and destroy the window after the handler has been told.
    w->core().run_event(RunEvent{RunEvent::Kind::ExitRequested, {}});
    return FALSE;
  }
};

}  // namespace

MainWindow::MainWindow(AppCore& core, const WindowSettings& s) : core_(core), label_(s.label) {
  install_css_once();
  GtkWidget* window = gtk_application_window_new(core.gapp);
  window_ = GTK_WINDOW(window);
  // Clears window_ when GTK destroys the window. Every method checks window_ before using it.
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window_));
  gtk_window_set_title(window_, s.title.c_str());
  gtk_window_set_default_size(window_, s.width, s.height);
  gtk_window_set_resizable(window_, s.resizable);
  gtk_window_set_deletable(window_, s.closable);
  gtk_window_set_keep_above(window_, s.always_on_top);
  gtk_window_set_keep_below(window_, s.always_on_bottom);
  if (s.visible_on_all_workspaces) gtk_window_stick(window_);
  gtk_window_set_focus_on_map(window_, s.focus);

  const Icon& icon = core.context.default_window_icon;
  // The pixels must fill exactly width × height × 4 bytes. For example, 32 × 32 needs 4096. Any
  // other size leaves the window without an icon.
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == std::size_t(icon.width) * icon.height * 4) {
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(icon.width),
                                                  int(icon.height), int(icon.width) * 4);
    g_bytes_unref(bytes);
    gtk_window_set_icon(window_, pixbuf);
    g_object_unref(pixbuf);
  }

  // The web view and its surroundings.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Uses ipc_key and local_files, so ensure_started sets both before it makes this window.
  const std::string scripts = core.page_scripts();
  // Only the application's own page gets the bridge's script: should any other
  // page ever be shown in the view, it finds no key and no internals.
  const std::string own_pages = std::string(bridge::kPageOrigin) + "/*";
  const gchar* const allow_list[] = {own_pages.c_str(), nullptr};
  // Injected at document start into the top frame, so the internals exist before any of the page's
  // own scripts run.
  WebKitUserScript* script = webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, core.automation);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core.web_context, "settings", settings,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            core.automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  view_ = WEBKIT_WEB_VIEW(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view_));

  g_signal_connect(view, "button-press-event", G_CALLBACK(WindowSignals::button_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(WindowSignals::button_release), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(WindowSignals::load_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(WindowSignals::view_close), this);
  if (!s.zoom_hotkeys) g_signal_connect(view, "notify::zoom-level", G_CALLBACK(WindowSignals::zoom_changed), this);
  if (s.drop_files) {
    g_signal_connect(view, "drag-motion", G_CALLBACK(WindowSignals::drag_motion), this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(WindowSignals::drag_leave), this);
    g_signal_connect(view, "drag-drop", G_CALLBACK(WindowSignals::drag_drop), this);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(WindowSignals::drag_data_received), this);
  }
  g_signal_connect(window, "delete-event", G_CALLBACK(WindowSignals::delete_event), this);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  // A side given as 0 stays unset (-1). For example, 800 × 500 sets both sides as the overlay's
  // minimum.
  if (s.min_width > 0 || s.min_height > 0) {
    gtk_widget_set_size_request(overlay, s.min_width > 0 ? s.min_width : -1, s.min_height > 0 ? s.min_height : -1);
  }

  if (s.overlay_title_bar && s.decorations) {
    // No title bar of the system's: an empty, never shown title bar widget keeps
    // the client-side frame (edges, shadow) while the page fills the window, and
    // the window buttons float over its top-left corner.
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    // Keeps gtk_widget_show_all from showing the empty title bar.
    gtk_widget_set_no_show_all(titlebar, TRUE);
    gtk_window_set_titlebar(window_, titlebar);

    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, kButtonSpacing);
    gtk_style_context_add_class(gtk_widget_get_style_context(buttons), "tovrin-window-buttons");
    gtk_widget_set_halign(buttons, GTK_ALIGN_START);
    gtk_widget_set_valign(buttons, GTK_ALIGN_START);
    gtk_widget_set_margin_start(buttons, kButtonsLeft);
    gtk_widget_set_margin_top(buttons, kButtonsTop);
    if (s.closable) gtk_container_add(GTK_CONTAINER(buttons), window_button("close", G_CALLBACK(on_close_clicked), window_));
    if (s.minimizable) {
      gtk_container_add(GTK_CONTAINER(buttons), window_button("minimize", G_CALLBACK(on_minimize_clicked), window_));
    }
    if (s.maximizable && s.resizable) {
      gtk_container_add(GTK_CONTAINER(buttons), window_button("zoom", G_CALLBACK(on_zoom_clicked), window_));
    }
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), buttons);
  } else if (!s.decorations) {
    gtk_window_set_decorated(window_, FALSE);
  }
  gtk_container_add(GTK_CONTAINER(window), overlay);
  // Only the overlay is shown here. The window itself appears below only when s.visible is set.
  gtk_widget_show_all(overlay);

  if (s.maximized) gtk_window_maximize(window_);
  if (s.fullscreen) gtk_window_fullscreen(window_);

  const std::string page = std::string(bridge::kPageOrigin) + "/" + s.page;
  // The guard is installed before the first load, so it already applies to the page load that
  // follows.
  install_page_guard(view_, page);
  webkit_web_view_load_uri(view_, page.c_str());
  if (s.visible) gtk_widget_show(window);
}

// The weak pointers are removed first. The widgets may be finalized after this object is gone, and
// GLib would then write null into freed memory.
MainWindow::~MainWindow() {
  if (view_) g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  if (window_) {
    g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::set_opacity(double alpha) {
  if (!window_) throw Error("the native window of \"" + label_ + "\" no longer exists");
  gtk_widget_set_opacity(GTK_WIDGET(window_), alpha);
}

// Reports 1.0 once the native window is gone.
double MainWindow::opacity() const { return window_ ? gtk_widget_get_opacity(GTK_WIDGET(window_)) : 1.0; }

void MainWindow::present() {
  if (window_) gtk_window_present(window_);
}

void MainWindow::start_dragging() {
  if (!window_) throw Error("the window no longer exists");
  // last_press becomes invalid on release, so a drag can start only while that press is still
  // held. It uses the press's own root position and time.
  if (!last_press.valid) throw Error("no mouse button is pressed on the window");
  gtk_window_begin_move_drag(window_, int(last_press.button), int(last_press.x_root), int(last_press.y_root),
                             last_press.time);
}

void MainWindow::toggle_maximize() {
  if (!window_) throw Error("the window no longer exists");
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}

// ---------------------------------------------------------------- application

AppCore::AppCore() : states_(std::make_shared<StateRegistry>()) {}

// Expiring alive first makes every queued main-loop task skip its work. The workers are joined
// before the window and services they might reach are freed.
AppCore::~AppCore() {
  *alive = false;
  alive.reset();
  pool.shutdown();
  window.reset();
  local_files.reset();
  if (web_context) g_object_unref(web_context);
}

Window* AppCore::get_window(const std::string& label) {
  // Only the one main window can be found, and only while its GTK window exists.
  if (window && window->label() == label && window->gtk_window()) return window.get();
  return nullptr;
}

// The payload is turned into text on the calling thread and delivered on the main loop. true means
// queued, not delivered.
bool AppCore::emit(const std::string& event, const nlohmann::json& payload) {
  if (!bridge::valid_event_name(event)) return false;
  std::string payload_json = bridge::to_json_text(payload);
  std::weak_ptr<bool> guard = alive;
  post_to_main(
      [this, guard, event, payload_json = std::move(payload_json)] {
        if (guard.expired()) return;
        deliver(event, payload_json);
      },
      false);
  return true;
}

// Runs one script per registered handler id. With no listener or no web view, the event is
// dropped.
void AppCore::deliver(const std::string& event, const std::string& payload_json) {
  auto it = listeners.find(event);
  if (it == listeners.end() || !window || !window->web_view()) return;
  for (std::int64_t id : it->second) {
    const std::string script = bridge::deliver_script(id, event, payload_json);
    webkit_web_view_evaluate_javascript(window->web_view(), script.c_str(), gssize(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void AppCore::spawn(std::function<void()> task) { pool.post(std::move(task)); }

// Always queued, even from the main thread, and skipped once the core is destroyed.
void AppCore::run_on_main(std::function<void()> task) {
  std::weak_ptr<bool> guard = alive;
  post_to_main(
      [guard, task = std::move(task)] {
        if (!guard.expired()) task();
      },
      false);
}

void AppCore::exit(int code) {
  std::weak_ptr<bool> guard = alive;
  post_to_main(
      [this, guard, code] {
        if (guard.expired()) return;
        // App::run returns this code instead of the loop's own status.
        exit_code = code;
        if (gapp) g_application_quit(G_APPLICATION(gapp));
      },
      false);
}

// Only std::exception is caught, and the event is not retried.
void AppCore::run_event(const RunEvent& event) {
  if (!on_event) return;
  try {
    on_event(*this, event);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "run event handler failed: %s\n", e.what());
  }
}

// Each plugin script runs in its own function scope, and empty ones are left out. windowLabel
// falls back to the first configured label, then to "main".
std::string AppCore::page_scripts() const {
  // The internals read their settings from the enclosing function's scope.
  nlohmann::json config = {
      {"key", ipc_key},
      {"ipc", std::string(bridge::kIpcScheme) + "://localhost/"},
      {"localFileBase", local_files ? local_files->base_url() : std::string()},
      {"windowLabel", window ? window->label() : (context.windows.empty() ? "main" : context.windows[0].label)},
  };
  std::string out = "(function(__tovrin_config){\n";
  out += page_script("internals.js");
  out += "\n})(" + bridge::to_json_text(config) + ");\n";
  out += page_script("drag_region.js");
  for (const auto& plugin : plugins) {
    const std::string script = plugin->page_script();
    if (!script.empty()) out += "\n;(function(){\n" + script + "\n})();\n";
  }
  return out;
}

namespace {

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

// A driver may connect before activation, so the app is started here first. The result is null
// when no window could be made.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  core->ensure_started();
  return core->window ? core->window->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, core->context.package.product_name.c_str());
  const auto& v = core->context.package.version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), core);
}

std::string user_dir(const gchar* base, const std::string& name) {
  gchar* path = g_build_filename(base, name.c_str(), nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

}  // namespace

// Runs once, whether from activate, open or an automation session. The order matters: key,
// local-file service, web context and schemes, appearance, then the window, and last the Ready
// event.
void AppCore::ensure_started() {
  if (started) return;
  started = true;
  ipc_key = bridge::random_key();

  if (context.security.local_files.enabled) {
    try {
      // A failure is only logged. The app runs without the service, and page_scripts then passes
      // an empty localFileBase.
      local_files = std::make_unique<localfile::Server>(context.security.local_files, std::string(bridge::kPageOrigin));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the local-file service could not start: %s\n", e.what());
    }
  }

  // Only the first configured window is used.
  const WindowSettings* settings = nullptr;
  for (const auto& w : context.windows) {
    if (!settings) settings = &w;
  }
  // An incognito window gets an ephemeral context that keeps no site data on disk.
  const bool ephemeral = settings && settings->incognito;
  const std::string dir_name = "tovrin";
  if (ephemeral) {
    web_context = webkit_web_context_new_ephemeral();
  } else {
    const std::string data_dir = user_dir(g_get_user_data_dir(), dir_name);
    const std::string cache_dir = user_dir(g_get_user_cache_dir(), dir_name);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    web_context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  }
  register_schemes(*this, web_context);
  if (automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Asked before the window is made, so the answer usually comes before the
  // page's first paint; a later answer flips the page through its media query.
  appearance = std::make_unique<SystemAppearance>();

  if (settings) {
    try {
      window = std::make_unique<MainWindow>(*this, *settings);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the main window could not be created: %s\n", e.what());
      // The app quits with code 101 and no Ready event.
      exit_code = 101;
      if (gapp) g_application_quit(G_APPLICATION(gapp));
      return;
    }
  }
  if (!ready_sent) {
    ready_sent = true;
    run_event(RunEvent{RunEvent::Kind::Ready, {}});
  }
}

// Null for any AppHandle that is not an AppCore.
AppCore* core_of(AppHandle& app) { return dynamic_cast<AppCore*>(&app); }

GtkWindow* main_gtk_window(AppHandle& app) {
  AppCore* core = core_of(app);
  return core && core->window ? core->window->gtk_window() : nullptr;
}

// ---------------------------------------------------------------- core facilities

namespace {

std::optional<std::string> string_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> integer_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Rejects the invoke itself on failure, so callers only need to return.
std::optional<std::string> event_arg(const InvokePtr& invoke) {
  auto event = string_arg(invoke->args(), "event");
  if (!event) {
    invoke->reject_text(invoke->name() + ": missing text argument event");
    return std::nullopt;
  }
  if (!bridge::valid_event_name(*event)) {
    invoke->reject_text(invoke->name() + ": invalid event name \"" + *event + "\"");
    return std::nullopt;
  }
  return event;
}

nlohmann::json payload_arg(const nlohmann::json& args) {
  auto it = args.find("payload");
  // A missing payload is sent as JSON null.
  return it == args.end() ? nlohmann::json(nullptr) : *it;
}

}  // namespace

void add_core_facilities(AppCore& core) {
  auto& f = core.facilities;
  f["event.listen"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto event = event_arg(invoke);
    if (!event) return;
    auto handler = integer_arg(invoke->args(), "handler");
    if (!handler) return invoke->reject_text("event.listen: missing integer argument handler");
    // Handler ids form a set per event, so listening twice with one id keeps a single entry.
    core_of(app)->listeners[*event].insert(*handler);
    invoke->resolve(*handler);
  };
  f["event.unlisten"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto event = event_arg(invoke);
    if (!event) return;
    auto id = integer_arg(invoke->args(), "eventId");
    if (!id) return invoke->reject_text("event.unlisten: missing integer argument eventId");
    auto& listeners = core_of(app)->listeners;
    if (auto it = listeners.find(*event); it != listeners.end()) {
      it->second.erase(*id);
      // An event with no handlers left is removed, so deliver's lookup finds nothing.
      if (it->second.empty()) listeners.erase(it);
    }
    invoke->resolve(nullptr);
  };
  f["event.emit"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto event = event_arg(invoke);
    if (!event) return;
    app.emit(*event, payload_arg(invoke->args()));
    invoke->resolve(nullptr);
  };
  f["event.emit_to"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto event = event_arg(invoke);
    if (!event) return;
    auto it = invoke->args().find("target");
    auto label = it == invoke->args().end() ? std::nullopt : bridge::emit_target_label(*it);
    if (!label) return invoke->reject_text("event.emit_to: missing argument target");
    // An unknown label still resolves but emits nothing.
    if (app.get_window(*label)) app.emit(*event, payload_arg(invoke->args()));
    invoke->resolve(nullptr);
  };
  f["window.start_dragging"] = [](AppHandle& app, const InvokePtr& invoke) {
    AppCore* c = core_of(app);
    if (!c->window) return invoke->reject_text("window.start_dragging: there is no window");
    c->window->start_dragging();
    invoke->resolve(nullptr);
  };
  f["window.internal_toggle_maximize"] = [](AppHandle& app, const InvokePtr& invoke) {
    AppCore* c = core_of(app);
    if (!c->window) return invoke->reject_text("window.internal_toggle_maximize: there is no window");
    c->window->toggle_maximize();
    invoke->resolve(nullptr);
  };
}

}  // namespace detail

// ---------------------------------------------------------------- public API

struct Builder::Impl {
  std::vector<std::unique_ptr<Plugin>> plugins;
  InvokeHandler handler;
  bool automation = false;
};

Builder::Builder() : impl_(std::make_unique<Impl>()), states_(std::make_shared<StateRegistry>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  // A null plugin is ignored.
  if (plugin) impl_->plugins.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  impl_->handler = std::move(handler);
  return *this;
}

Builder& Builder::automation(bool enabled) {
  impl_->automation = enabled;
  return *this;
}

struct App::Impl {
  std::unique_ptr<detail::AppCore> core;
};

App Builder::build(Context context) {
  // GTK must open a display before any widget is made. The message names DISPLAY first, then
  // WAYLAND_DISPLAY.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    std::string where = display ? std::string(" \"") + display + "\"" : (wayland ? std::string(" \"") + wayland + "\"" : "");
    throw Error("cannot open display" + where);
  }
  if (context.windows.empty()) throw Error("no window is configured");
  auto core = std::make_unique<detail::AppCore>();
  core->context = std::move(context);
  core->states_ = states_;
  core->invoke_handler = std::move(impl_->handler);
  core->automation = impl_->automation;
  detail::add_core_facilities(*core);
  for (auto& plugin : impl_->plugins) {
    for (auto& [name, handler] : plugin->operations()) {
      // An operation name already taken, by the core or an earlier plugin, makes build throw.
      if (core->facilities.count(name)) throw Error("facility operation " + name + " is registered twice");
      core->facilities.emplace(name, std::move(handler));
    }
    core->plugins.push_back(std::move(plugin));
  }
  impl_->plugins.clear();
  g_set_application_name(core->context.package.product_name.c_str());
  auto impl = std::make_unique<App::Impl>();
  impl->core = std::move(core);
  return App(std::move(impl));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

namespace {

void on_activate(GApplication*, gpointer data) {
  auto* core = static_cast<detail::AppCore*>(data);
  core->ensure_started();
  if (core->window) core->window->present();
}

// Presents the window, then passes every file's URI to the event handler in a single Opened event.
void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto* core = static_cast<detail::AppCore*>(data);
  core->ensure_started();
  if (core->window) core->window->present();
  RunEvent event{RunEvent::Kind::Opened, {}};
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    if (uri) {
      event.urls.emplace_back(uri);
      g_free(uri);
    }
  }
  core->run_event(event);
}

// Arguments a web driver adds when it starts the program for a test session;
// they are not files to open.
bool is_automation_argument(const char* arg) { return std::strcmp(arg, "--automation") == 0; }

}  // namespace

int App::run(int argc, char** argv, RunEventCallback on_event) {
  detail::AppCore& core = *impl_->core;
  core.on_event = std::move(on_event);

  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    // --automation is removed everywhere except argv[0], so GApplication never sees it as a file
    // or an option.
    if (i > 0 && argv[i] && is_automation_argument(argv[i])) continue;
    args.push_back(argv[i]);
  }
  // The array is null-terminated, and the count passed below leaves the terminator out.
  args.push_back(nullptr);

  const std::string& id = core.context.package.identifier;
  // An invalid identifier gives no application id, and GApplication then runs without a unique
  // name.
  const char* app_id = g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr;
  // With HANDLES_OPEN, file arguments arrive through the "open" signal instead of "activate".
  core.gapp = gtk_application_new(app_id, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(core.gapp, "activate", G_CALLBACK(on_activate), &core);
  g_signal_connect(core.gapp, "open", G_CALLBACK(on_open), &core);

  const int status = g_application_run(G_APPLICATION(core.gapp), int(args.size()) - 1, args.data());
  // The loop has ended: no window remains.
  core.window.reset();
  core.appearance.reset();
  // An instance that only handed its files to the running one never started.
  if (core.started) core.run_event(RunEvent{RunEvent::Kind::Exit, {}});
  // Workers are joined while the core is still whole, before gapp is released.
  core.pool.shutdown();
  g_object_unref(core.gapp);
  core.gapp = nullptr;
  // A code of 0 or more, set by exit() or a failed window start, wins over the loop's status.
  return core.exit_code >= 0 ? core.exit_code : status;
}

}  // namespace fw
