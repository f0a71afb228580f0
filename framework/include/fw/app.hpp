// The desktop web-view application framework: one GTK 3 + WebKitGTK window per
// configured label, the page served from an embedded store, a command bridge,
// events to the page, managed state, plugins (dialog, clipboard) and run events.
//
// Application code (src/, config/) talks to the platform only through this
// header and the others in include/fw, so that another platform layer could
// replace this folder.
#pragma once

#include <fw/assets.hpp>
#include <fw/context.hpp>

#include <nlohmann/json.hpp>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace fw {

class AppHandle;

// Failure of the framework itself (building the application, a window operation).
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One request of the command bridge. It is answered exactly once, from any
// thread: the answer is carried to the main loop, where the page receives it.
// Answering a second time is ignored.
class Invoke {
 public:
  virtual ~Invoke() = default;
  virtual const std::string& name() const = 0;
  virtual const nlohmann::json& args() const = 0;
  virtual const std::string& window_label() const = 0;

  virtual void resolve(const nlohmann::json& value) = 0;
  // A reply already written as JSON text (large replies skip the JSON tree).
  virtual void resolve_json_text(std::string json_text) = 0;
  // Raw bytes: the page receives an ArrayBuffer, not JSON.
  virtual void resolve_bytes(std::vector<std::uint8_t> bytes) = 0;
  // A rejection with a JSON value (an error record).
  virtual void reject(const nlohmann::json& value) = 0;
  // A rejection with a plain text (the bridge's own refusals).
  virtual void reject_text(const std::string& text) = 0;
  // Keeps `held` until the page has its answer: until the web view has let go
  // of the answer's bytes, or the request ends. Given before answering. A
  // command that may hold only so many large answers at once keeps its slot
  // here, so the slot is free again only when the bytes are gone.
  virtual void keep_until_delivered(std::shared_ptr<void> held) { (void)held; }
};

using InvokePtr = std::shared_ptr<Invoke>;

// Handler of the program's own commands. Returns false when the name is not one
// of its commands; the bridge then rejects the request with a plain text naming it.
using InvokeHandler = std::function<bool(AppHandle&, const InvokePtr&)>;

// Run events delivered to the application's callback after the framework's own
// handling. `Opened` is the operating system asking the application to open
// documents, given as URLs.
struct RunEvent {
  enum class Kind { Ready, Opened, ExitRequested, Exit };
  Kind kind = Kind::Ready;
  std::vector<std::string> urls;  // Opened only
};

using RunEventCallback = std::function<void(AppHandle&, const RunEvent&)>;

// A window of the application.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Sets the opacity of the native window. Throws fw::Error when the native
  // window cannot be reached.
  virtual void set_opacity(double alpha) = 0;
  virtual double opacity() const = 0;
};

// Facility operation offered to the page (window.*, event.*, dialog.*, ...).
// Each call passes the permission check before the handler runs.
using FacilityHandler = std::function<void(AppHandle&, const InvokePtr&)>;

// A plugin contributes facility operations and, optionally, a script that runs
// in the page before the page's own scripts.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
  virtual std::unordered_map<std::string, FacilityHandler> operations() = 0;
  virtual std::string page_script() const { return {}; }
};

std::unique_ptr<Plugin> dialog_plugin();
std::unique_ptr<Plugin> clipboard_plugin();

// The program's own folder among the user's data (under XDG_DATA_HOME, by
// default ~/.local/share), where the web view keeps its storage and the
// application anything else it must find again at the next start.
std::string user_data_dir();

// Managed state, looked up by its type.
class StateRegistry {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    states_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    std::lock_guard lock(mutex_);
    auto it = states_.find(std::type_index(typeid(T)));
    if (it == states_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }
  template <class T>
  T& state() const {
    auto p = try_state<T>();
    if (!p) throw Error(std::string("state not managed: ") + typeid(T).name());
    return *p;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
};

// What commands and run events reach: windows, events, state, the async runtime.
class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // The window with this label, or nullptr when there is none.
  virtual Window* get_window(const std::string& label) = 0;
  // Sends an event to every listener of the page. Callable from any thread;
  // delivery happens on the main loop. Returns false when it cannot be queued.
  virtual bool emit(const std::string& event, const nlohmann::json& payload) = 0;
  // Runs a task on a worker thread of the asynchronous runtime. The workers are
  // few: tasks given here should be short.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs a task on the asynchronous runtime after every task given earlier with
  // the same lane name; lanes run side by side, each on a thread of its own while
  // it has work, so long work neither waits for nor holds the workers of spawn().
  // At quit, every task given before is waited for.
  virtual void spawn_in_lane(const std::string& lane, std::function<void()> task) = 0;
  // Runs a task on the main loop (from any thread).
  virtual void run_on_main(std::function<void()> task) = 0;
  virtual StateRegistry& states() = 0;
  template <class T>
  T& state() { return states().state<T>(); }
  virtual void exit(int code) = 0;
};

class App;

class Builder {
 public:
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& plugin(std::unique_ptr<Plugin> plugin);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    states_->manage<T>(std::move(value));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler);
  // Lets WebKitWebDriver drive the application (tests only).
  Builder& automation(bool enabled);

  // Builds the application: initialises the toolkit and the framework's own
  // facilities. Throws fw::Error when that fails (no display, for instance).
  App build(Context context);

 private:
  friend class App;
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::shared_ptr<StateRegistry> states_;
};

class App {
 public:
  App(App&&) noexcept;
  ~App();
  // Runs the event loop until the application quits; returns the exit status.
  // argv is the process's, less anything the caller has consumed.
  int run(int argc, char** argv, RunEventCallback on_event);

 private:
  friend class Builder;
  struct Impl;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw
