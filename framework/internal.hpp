// What the framework's own sources share: the running application behind
// AppHandle, its main window and the worker pool. Not part of the public API.
#pragma once

#include <fw/app.hpp>
#include <fw/localfile.hpp>
#include <fwcore/events.hpp>
#include <fwcore/deliveries.hpp>
#include <fwcore/lanes.hpp>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace fw {

// The scripts of framework/page, embedded at build time; empty for an unknown name.
std::string_view page_script(std::string_view name);

namespace detail {

// Queues a task on the main loop (the default main context). With `now_if_main`,
// a caller already on the main loop runs the task at once.
void post_to_main(std::function<void()> task, bool now_if_main);

// A fixed set of worker threads taking tasks in order.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();
  void post(std::function<void()> task);
  // Lets the queued tasks finish, then joins the threads. Later posts are dropped.
  void shutdown();

 private:
  void work();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

class AppCore;

// Follows the desktop's light or dark preference (the settings portal's colour
// scheme) while the program runs, by setting the GTK settings the web view reads
// for the page's `prefers-color-scheme`. Without a portal, or when the portal
// states no preference, GTK's own settings stay. Nothing here waits on the bus.
class SystemAppearance {
 public:
  SystemAppearance();
  ~SystemAppearance();
  SystemAppearance(const SystemAppearance&) = delete;
  SystemAppearance& operator=(const SystemAppearance&) = delete;

 private:
  static void on_bus(GObject* source, GAsyncResult* result, gpointer data);
  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                 GVariant* parameters, gpointer data);
  static void on_portal_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer data);
  static void on_read(GObject* source, GAsyncResult* result, gpointer data);
  void read(bool read_one);
  void apply(GVariant* value);

  GCancellable* cancel_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  guint watch_ = 0;
  unsigned changes_ = 0;  // SettingChanged signals seen; an older read answer loses to them
  bool applied_ = false;
  bool prefer_dark_ = false;  // GTK's own settings, before any portal value
  std::string theme_name_;
};

class MainWindow : public Window {
 public:
  MainWindow(AppCore& core, const WindowSettings& settings);
  ~MainWindow() override;
  const std::string& label() const override { return label_; }
  void set_opacity(double alpha) override;
  double opacity() const override;

  AppCore& core() const { return core_; }
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  void present();
  void start_dragging();
  void toggle_maximize();

  // A close of the window waits for the page when the page listens for close
  // requests (it may have something to ask first); see window.cpp.
  enum class CloseAnswer { Close, Keep, Asking };
  // Whether the close must wait: the request has been passed to the page.
  bool hold_close();
  void answer_close(CloseAnswer answer);
  // The program is asked to stop (a signal): the page is told, and the window
  // closes once it answers, or after a moment, whatever it answers; no
  // question is asked.
  void end();
  // A new document in the view: a question the old page was asking is gone with it.
  void page_replaced() { close_asking_ = false; }

  // The last primary-button press on the web view (for a window drag).
  struct Press {
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
    bool valid = false;
  } last_press;

  // Files dragged over the web view from outside.
  bool drag_inside = false;
  bool dropping = false;
  int drag_x = -1, drag_y = -1;

 private:
  AppCore& core_;
  std::string label_;
  GtkWindow* window_ = nullptr;  // cleared when the widget is destroyed
  WebKitWebView* view_ = nullptr;
  bool close_allowed_ = false;  // the page agreed, or did not answer in time
  bool close_asking_ = false;   // the page is asking the user
  bool ending_ = false;         // the program is to stop: every answer closes
  guint close_timer_ = 0;       // waiting for the page's first answer
  // Closes the window if the page has not answered within `ms`.
  void close_unanswered_after(guint ms);
};

// The running application: what AppHandle offers, the main window, the web
// context, the page's listeners and the runtime. Built by Builder::build, run
// by App::run; the window, the scheme handlers and the facilities reach it
// through the accessors below.
class AppCore : public AppHandle {
 public:
  AppCore(Context context, std::shared_ptr<StateRegistry> states, InvokeHandler invoke_handler, bool automation);
  ~AppCore() override;

  Window* get_window(const std::string& label) override;
  bool emit(const std::string& event, const nlohmann::json& payload) override;
  void spawn(std::function<void()> task) override;
  void spawn_in_lane(const std::string& lane, std::function<void()> task) override;
  void run_on_main(std::function<void()> task) override;
  StateRegistry& states() override { return *states_; }
  void exit(int code) override;

  // Adds a plugin and its facility operations. Throws fw::Error when an
  // operation of that name is already there.
  void add_plugin(std::unique_ptr<Plugin> plugin);
  // Runs the event loop until the application quits, then ends the window,
  // the runtime's workers and lanes; returns the exit status.
  int run(int argc, char** argv, RunEventCallback on_event);

  // Creates the web context, the local-file server and the main window, once.
  void ensure_started();
  // A stop asked of the process (SIGTERM, SIGINT): the window closes as its
  // close button would close it, the page told first; a second stop, or one
  // with no window, ends the loop at once.
  void end_on_signal();
  // Hands an event to the page's listeners; main loop only.
  void deliver(const std::string& event, const std::string& payload_json);
  void run_event(const RunEvent& event);
  // Routes one accepted bridge request (main loop).
  void route(const InvokePtr& invoke);
  // The page-side internals and the plugins' scripts, for the top frame.
  std::string page_scripts() const;

  const Context& context() const { return context_; }
  MainWindow* window() const { return window_.get(); }
  GtkApplication* gtk_app() const { return gapp_; }
  WebKitWebContext* web_context() const { return web_context_; }
  bool automation() const { return automation_; }
  const std::string& ipc_key() const { return ipc_key_; }
  core::Listeners& listeners() { return listeners_; }  // main loop only
  core::Deliveries& deliveries() { return deliveries_; }  // main loop only
  // Expires when this object goes: a callback queued for later checks it first.
  std::weak_ptr<bool> alive() const { return alive_; }

 private:
  // Ends the event loop with `code` as the exit status; main loop only.
  void quit(int code);

  Context context_;
  std::shared_ptr<StateRegistry> states_;
  InvokeHandler invoke_handler_;
  bool automation_ = false;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::unordered_map<std::string, FacilityHandler> facilities_;
  RunEventCallback on_event_;

  GtkApplication* gapp_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<localfile::Server> local_files_;
  std::unique_ptr<SystemAppearance> appearance_;
  std::string ipc_key_;
  WorkerPool pool_{4};
  core::Lanes lanes_;
  core::Listeners listeners_;
  core::Deliveries deliveries_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int exit_code_ = -1;
  bool started_ = false;
  bool ready_sent_ = false;
  bool ending_ = false;
  std::vector<guint> signal_sources_;
};

// The running application behind a handle given to commands and plugins.
AppCore* core_of(AppHandle& app);
GtkWindow* main_gtk_window(AppHandle& app);

// Registers the page's scheme and the command bridge's scheme on the context.
void register_schemes(AppCore& core, WebKitWebContext* context);
// The framework's own facility operations (window.*, event.*).
std::unordered_map<std::string, FacilityHandler> core_facilities();
// Sends files dragged onto the web view from outside to the page.
void connect_file_drop(MainWindow& window, GtkWidget* view);
// Keeps `view` on the page at `page_uri`: refuses navigations away from it, hands
// web addresses the user clicks to the desktop, and loads the page again when its
// process dies.
void install_page_guard(WebKitWebView* view, const std::string& page_uri);

}  // namespace detail
}  // namespace fw
