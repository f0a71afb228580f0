// The application on GTK 3 + WebKitGTK: the core behind AppHandle (events to
// the page, the runtime, start-up of the web context and the main window, the
// event loop) and the public Builder and App.
#include "bridge_rules.hpp"
#include "internal.hpp"

#include <fwcore/page_scripts.hpp>

#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

namespace fw {

namespace detail {

// The facility table starts from core_facilities(); add_plugin adds each plugin's operations to it
// later.
AppCore::AppCore(Context context, std::shared_ptr<StateRegistry> states, InvokeHandler invoke_handler,
                 bool automation)
    : context_(std::move(context)),
      states_(std::move(states)),
      invoke_handler_(std::move(invoke_handler)),
      automation_(automation),
      facilities_(core_facilities()) {}

// The alive flag is cleared and dropped first, so any task already posted to the main loop finds
// its weak guard expired and does nothing. Only after the pool and lanes are shut down are the
// window, the local-file service and the web context released.
AppCore::~AppCore() {
  *alive_ = false;
  alive_.reset();
  pool_.shutdown();
  lanes_.shutdown();
  window_.reset();
  local_files_.reset();
  if (web_context_) g_object_unref(web_context_);
}

Window* AppCore::get_window(const std::string& label) {
  if (window_ && window_->label() == label && window_->gtk_window()) return window_.get();
  return nullptr;
}

// Returns false only for an invalid event name. The payload is serialised on the calling thread,
// and delivery is posted to the main loop, so true does not mean any listener exists.
bool AppCore::emit(const std::string& event, const nlohmann::json& payload) {
  if (!bridge::valid_event_name(event)) return false;
  std::string payload_json = bridge::to_json_text(payload);
  std::weak_ptr<bool> guard = alive_;
  post_to_main(
      [this, guard, event, payload_json = std::move(payload_json)] {
        if (guard.expired()) return;
        deliver(event, payload_json);
      },
      false);
  return true;
}

// Evaluates one script per listener id of the event. No result is awaited, and nothing happens
// before the main window has a web view.
void AppCore::deliver(const std::string& event, const std::string& payload_json) {
  if (!window_ || !window_->web_view()) return;
  for (std::int64_t id : listeners_.of(event)) {
    const std::string script = bridge::deliver_script(id, event, payload_json);
    webkit_web_view_evaluate_javascript(window_->web_view(), script.c_str(), gssize(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }
}

void AppCore::spawn(std::function<void()> task) { pool_.post(std::move(task)); }

void AppCore::spawn_in_lane(const std::string& lane, std::function<void()> task) {
  lanes_.post(lane, std::move(task));
}

// The task is dropped if the core is destroyed before the main loop reaches it.
void AppCore::run_on_main(std::function<void()> task) {
  std::weak_ptr<bool> guard = alive_;
  post_to_main(
      [guard, task = std::move(task)] {
        if (!guard.expired()) task();
      },
      false);
}

void AppCore::exit(int code) {
  std::weak_ptr<bool> guard = alive_;
  post_to_main(
      [this, guard, code] {
        if (!guard.expired()) quit(code);
      },
      false);
}

// The recorded code is what run returns in place of the loop's status. Before gapp_ exists, only
// the code is recorded.
void AppCore::quit(int code) {
  exit_code_ = code;
  if (gapp_) g_application_quit(G_APPLICATION(gapp_));
}

void AppCore::add_plugin(std::unique_ptr<Plugin> plugin) {
  for (auto& [name, handler] : plugin->operations()) {
    // Operation names are one flat table, so two plugins, or a plugin and a core facility, may not
    // share a name.
    if (facilities_.count(name)) throw Error("facility operation " + name + " is registered twice");
    facilities_.emplace(name, std::move(handler));
  }
  plugins_.push_back(std::move(plugin));
}

// Exceptions from the user's handler are printed and stopped here, so they never unwind through
// GTK's signal callbacks.
void AppCore::run_event(const RunEvent& event) {
  if (!on_event_) return;
  try {
    on_event_(*this, event);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "run event handler failed: %s\n", e.what());
  }
}

std::string AppCore::page_scripts() const {
  // The local-file base URL is empty when that service did not start. The label falls back to the
  // first configured window, then to "main".
  core::PageConfig config{
      ipc_key_,
      std::string(bridge::kIpcScheme) + "://localhost/",
      local_files_ ? local_files_->base_url() : std::string(),
      window_ ? window_->label() : (context_.windows.empty() ? "main" : context_.windows[0].label),
  };
  std::vector<std::string> plugin_scripts;
  for (const auto& plugin : plugins_) plugin_scripts.push_back(plugin->page_script());
  return core::page_scripts(config, page_script("internals.js"), page_script("drag_region.js"), plugin_scripts);
}

namespace {

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data);

// A web driver's session asks for a view to control. Starting here makes sure the main window
// exists even when no activate came first.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  core->ensure_started();
  return core->window() ? core->window()->web_view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, core->context().package.product_name.c_str());
  const auto& v = core->context().package.version;
  // The automation session reports the package's product name and version to the driver.
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), core);
}

gboolean on_stop_signal(gpointer data) {
  static_cast<AppCore*>(data)->end_on_signal();
  // Continuing keeps the handler installed, so a second stop signal reaches end_on_signal, which
  // then quits at once.
  return G_SOURCE_CONTINUE;
}

// The program's own folder under the user's data and cache folders.
constexpr char kUserDirName[] = "tovrin";

// For example, a base of ~/.local/share gives that folder joined with kUserDirName.
std::string user_dir(const gchar* base) {
  gchar* path = g_build_filename(base, kUserDirName, nullptr);
  std::string out(path);
  g_free(path);
  return out;
}

}  // namespace

void AppCore::ensure_started() {
  // Runs its body once, whichever of activate, open or an automation session comes first. The
  // bridge key is fresh for each run.
  if (started_) return;
  started_ = true;
  ipc_key_ = bridge::random_key();

  // A failure is printed and start-up goes on without the service.
  if (context_.security.local_files.enabled) {
    try {
      local_files_ = std::make_unique<localfile::Server>(context_.security.local_files, std::string(bridge::kPageOrigin));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the local-file service could not start: %s\n", e.what());
    }
  }

  // Only the first configured window is used; settings stays null only when there are no windows.
  const WindowSettings* settings = nullptr;
  for (const auto& w : context_.windows) {
    if (!settings) settings = &w;
  }
  // An incognito first window gives an ephemeral context that keeps no website data on disk.
  // Otherwise data and cache go under the user's own folders.
  const bool ephemeral = settings && settings->incognito;
  if (ephemeral) {
    web_context_ = webkit_web_context_new_ephemeral();
  } else {
    const std::string data_dir = fw::user_data_dir();
    const std::string cache_dir = user_dir(g_get_user_cache_dir());
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
    web_context_ = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
  }
  // The schemes must be registered on the context before the window's web view loads the page from
  // them.
  register_schemes(*this, web_context_);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Asked before the window is made, so the answer usually comes before the
  // page's first paint; a later answer flips the page through its media query.
  appearance_ = std::make_unique<SystemAppearance>();

  // When window creation fails, the run ends with code 101 and returns before the stop signals are
  // hooked and before Ready is sent.
  if (settings) {
    try {
      window_ = std::make_unique<MainWindow>(*this, *settings);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "the main window could not be created: %s\n", e.what());
      quit(101);
      return;
    }
  }
  // A stop asked of the process (SIGTERM, as the end of a session or `kill`
  // sends; SIGINT, Control+C in a terminal) ends it as the window's close
  // does, the page told first, instead of in the middle of whatever it does.
  for (int signal : {SIGTERM, SIGINT}) signal_sources_.push_back(g_unix_signal_add(signal, on_stop_signal, this));

  // Ready is sent once, after the window exists, so the handler can reach it.
  if (!ready_sent_) {
    ready_sent_ = true;
    run_event(RunEvent{RunEvent::Kind::Ready, {}});
  }
}

// A first stop signal with a live window asks the window to end, which lets the page react. A
// second signal, or one with no window, quits at once with code 0.
void AppCore::end_on_signal() {
  MainWindow* window = window_ && window_->gtk_window() ? window_.get() : nullptr;
  if (ending_ || window == nullptr) {
    quit(0);
    return;
  }
  ending_ = true;
  window->end();
}

namespace {

void on_activate(GApplication*, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  core->ensure_started();
  if (core->window()) core->window()->present();
}

// The window is presented before the Opened event, so the handler sees a started core. URIs that
// GIO cannot give are skipped.
void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  auto* core = static_cast<AppCore*>(data);
  core->ensure_started();
  if (core->window()) core->window()->present();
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

// argv[0] is always kept. Each later "--automation" is removed before GApplication sees the list,
// which stays null-terminated; the count passed excludes that final null.
int AppCore::run(int argc, char** argv, RunEventCallback on_event) {
  on_event_ = std::move(on_event);

  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && argv[i] && is_automation_argument(argv[i])) continue;
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);

  const std::string& id = context_.package.identifier;
  // An identifier that GApplication rejects gives no application id, and the program then runs
  // without single-instance handling.
  const char* app_id = g_application_id_is_valid(id.c_str()) ? id.c_str() : nullptr;
  gapp_ = gtk_application_new(app_id, G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(gapp_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(gapp_, "open", G_CALLBACK(on_open), this);

  // Blocks until the application quits.
  const int status = g_application_run(G_APPLICATION(gapp_), int(args.size()) - 1, args.data());
  // The signal sources carry this pointer, so they are removed before the core can go away.
  for (guint source : signal_sources_) g_source_remove(source);
  signal_sources_.clear();
  // The loop has ended: no window remains.
  window_.reset();
  appearance_.reset();
  // An instance that only handed its files to the running one never started.
  if (started_) run_event(RunEvent{RunEvent::Kind::Exit, {}});
  pool_.shutdown();
  lanes_.shutdown();
  g_object_unref(gapp_);
  gapp_ = nullptr;
  // A non-negative code set through quit wins over the loop's status.
  return exit_code_ >= 0 ? exit_code_ : status;
}

// Null when the handle is not an AppCore.
AppCore* core_of(AppHandle& app) { return dynamic_cast<AppCore*>(&app); }

GtkWindow* main_gtk_window(AppHandle& app) {
  AppCore* core = core_of(app);
  return core && core->window() ? core->window()->gtk_window() : nullptr;
}

}  // namespace detail

std::string user_data_dir() { return detail::user_dir(g_get_user_data_dir()); }

struct Builder::Impl {
  std::vector<std::unique_ptr<Plugin>> plugins;
  InvokeHandler handler;
  bool automation = false;
};

// The state registry is made with the builder and handed to the core by build.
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
  // When GTK cannot start, the error names DISPLAY if it is set, else WAYLAND_DISPLAY, else no
  // display at all.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    std::string where = display ? std::string(" \"") + display + "\"" : (wayland ? std::string(" \"") + wayland + "\"" : "");
    throw Error("cannot open display" + where);
  }
  if (context.windows.empty()) throw Error("no window is configured");
  auto core = std::make_unique<detail::AppCore>(std::move(context), states_, std::move(impl_->handler), impl_->automation);
  // Plugins are added in the order given. A duplicate operation name throws out of build through
  // add_plugin.
  for (auto& plugin : impl_->plugins) core->add_plugin(std::move(plugin));
  impl_->plugins.clear();
  g_set_application_name(core->context().package.product_name.c_str());
  auto impl = std::make_unique<App::Impl>();
  impl->core = std::move(core);
  return App(std::move(impl));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App::~App() = default;

int App::run(int argc, char** argv, RunEventCallback on_event) { return impl_->core->run(argc, argv, std::move(on_event)); }

}  // namespace fw
