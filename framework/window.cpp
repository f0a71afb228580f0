// The main window: a GTK window holding the web view, with the window buttons
// drawn over the page's top-left corner when the title bar is overlaid.
#include "bridge_rules.hpp"
#include "internal.hpp"

namespace fw::detail {

namespace {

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

// The event that tells the page the window is asked to close.
constexpr char kCloseRequestedEvent[] = "window:close-requested";
// How long a close waits for the page's first answer. A page that does not
// answer (it crashed, or hangs) must not keep the window open for ever.
constexpr guint kCloseAnswerSeconds = 4;
// The event that tells the page the program is to stop; it answers as to a
// close request, and asks nothing.
constexpr char kEndingEvent[] = "app:ending";
// How long a stop waits for the page: it has only to note that it ends.
constexpr guint kEndAnswerMs = 2000;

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

struct WindowSignals {
  static gboolean button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* w = static_cast<MainWindow*>(data);
    if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
      w->last_press = {event->button, event->x_root, event->y_root, event->time, true};
    }
    return FALSE;
  }

  static gboolean button_release(GtkWidget*, GdkEventButton* event, gpointer data) {
    // A drag may only start while the press that asked for it is still held.
    if (event->button == GDK_BUTTON_PRIMARY) static_cast<MainWindow*>(data)->last_press.valid = false;
    return FALSE;
  }

  static void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document has none of the old one's callbacks, and will confirm
    // none of the old one's answers.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* w = static_cast<MainWindow*>(data);
    w->core().listeners().clear();
    w->core().deliveries().new_page();
    w->page_replaced();
  }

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
    if (w->hold_close()) return TRUE;
    w->core().run_event(RunEvent{RunEvent::Kind::ExitRequested, {}});
    return FALSE;
  }
};

}  // namespace

MainWindow::MainWindow(AppCore& core, const WindowSettings& s) : core_(core), label_(s.label) {
  install_css_once();
  GtkWidget* window = gtk_application_window_new(core.gtk_app());
  window_ = GTK_WINDOW(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window_));
  gtk_window_set_title(window_, s.title.c_str());
  gtk_window_set_default_size(window_, s.width, s.height);
  gtk_window_set_resizable(window_, s.resizable);
  gtk_window_set_deletable(window_, s.closable);
  gtk_window_set_keep_above(window_, s.always_on_top);
  gtk_window_set_keep_below(window_, s.always_on_bottom);
  if (s.visible_on_all_workspaces) gtk_window_stick(window_);
  gtk_window_set_focus_on_map(window_, s.focus);

  const Icon& icon = core.context().default_window_icon;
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
  const std::string scripts = core.page_scripts();
  // Only the application's own page gets the bridge's script: should any other
  // page ever be shown in the view, it finds no key and no internals.
  const std::string own_pages = std::string(bridge::kPageOrigin) + "/*";
  const gchar* const allow_list[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(scripts.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, core.automation());
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", core.web_context(), "settings", settings,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            core.automation() ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  view_ = WEBKIT_WEB_VIEW(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view_));

  g_signal_connect(view, "button-press-event", G_CALLBACK(WindowSignals::button_press), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(WindowSignals::button_release), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(WindowSignals::load_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(WindowSignals::view_close), this);
  if (!s.zoom_hotkeys) g_signal_connect(view, "notify::zoom-level", G_CALLBACK(WindowSignals::zoom_changed), this);
  if (s.drop_files) connect_file_drop(*this, view);
  g_signal_connect(window, "delete-event", G_CALLBACK(WindowSignals::delete_event), this);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), view);
  if (s.min_width > 0 || s.min_height > 0) {
    gtk_widget_set_size_request(overlay, s.min_width > 0 ? s.min_width : -1, s.min_height > 0 ? s.min_height : -1);
  }

  if (s.overlay_title_bar && s.decorations) {
    // No title bar of the system's: an empty, never shown title bar widget keeps
    // the client-side frame (edges, shadow) while the page fills the window, and
    // the window buttons float over its top-left corner.
    GtkWidget* titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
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
  gtk_widget_show_all(overlay);

  if (s.maximized) gtk_window_maximize(window_);
  if (s.fullscreen) gtk_window_fullscreen(window_);

  const std::string page = std::string(bridge::kPageOrigin) + "/" + s.page;
  install_page_guard(view_, page);
  webkit_web_view_load_uri(view_, page.c_str());
  if (s.visible) gtk_widget_show(window);
}

bool MainWindow::hold_close() {
  if (close_allowed_ || core_.listeners().of(kCloseRequestedEvent).empty()) return false;
  // A second request while the first waits, or while the page asks, adds nothing.
  if (close_timer_ == 0 && !close_asking_) {
    core_.emit(kCloseRequestedEvent, nullptr);
    close_unanswered_after(kCloseAnswerSeconds * 1000);
  }
  return true;
}

void MainWindow::end() {
  ending_ = true;
  if (!window_ || close_allowed_) return;
  if (core_.listeners().of(kEndingEvent).empty()) return answer_close(CloseAnswer::Close);
  // A close request waiting for its answer, or a question the page is
  // asking, is overtaken: whatever the page answers now closes the window.
  if (close_timer_ != 0) g_source_remove(close_timer_);
  core_.emit(kEndingEvent, nullptr);
  close_unanswered_after(kEndAnswerMs);
}

void MainWindow::close_unanswered_after(guint ms) {
  close_timer_ = g_timeout_add(
      ms,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<MainWindow*>(data);
        w->close_timer_ = 0;
        w->answer_close(CloseAnswer::Close);
        return G_SOURCE_REMOVE;
      },
      this);
}

void MainWindow::answer_close(CloseAnswer answer) {
  if (ending_) answer = CloseAnswer::Close;
  if (close_timer_ != 0) g_source_remove(close_timer_);
  close_timer_ = 0;
  close_asking_ = answer == CloseAnswer::Asking;
  if (answer != CloseAnswer::Close) return;
  close_allowed_ = true;
  if (window_) gtk_window_close(window_);
}

MainWindow::~MainWindow() {
  if (close_timer_ != 0) g_source_remove(close_timer_);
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

double MainWindow::opacity() const { return window_ ? gtk_widget_get_opacity(GTK_WIDGET(window_)) : 1.0; }

void MainWindow::present() {
  if (window_) gtk_window_present(window_);
}

void MainWindow::start_dragging() {
  if (!window_) throw Error("the window no longer exists");
  if (!last_press.valid) throw Error("no mouse button is pressed on the window");
  gtk_window_begin_move_drag(window_, int(last_press.button), int(last_press.x_root), int(last_press.y_root),
                             last_press.time);
}

void MainWindow::toggle_maximize() {
  if (!window_) throw Error("the window no longer exists");
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}

}  // namespace fw::detail
