// The watcher of the active document's folder and its change events.
#pragma once

#include "src/base/guarded.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tovrin::watcher {

// What a report of the folder watcher says happened to one item.
enum class EventKind {
  Create,        // an item appeared (created, moved in)
  Modify,        // content, metadata or name changed (a rename reports old and new path)
  RemoveFile,    // a regular file with one name was removed
  RemoveFolder,  // a folder was removed
  RemoveOther,   // a link, a second name of a file, or another kind of item was removed
  Rescan,        // reports were dropped; the folder as a whole must be looked at again
  Gone,          // the watched folder itself was moved, removed or unmounted
};

// One report: an event with its paths (bytes as the file system has them), or
// an error of the watcher itself (`error` set, no paths).
struct Report {
  EventKind kind = EventKind::Modify;
  std::vector<std::string> paths;
  std::optional<std::string> error;
};

// Watches one folder, not its subfolders, with inotify on a thread of its own.
// Each change the kernel reports after watching starts goes to the callback at
// once, one report at a time and in order. When the watched folder itself is
// moved, removed or unmounted, one Gone report names it and the watcher ends:
// what is then at its path, or wherever it went, is no longer its folder.
// Destroying it stops it and returns only after its thread has ended.
class FolderWatcher {
 public:
  using Callback = std::function<void(const Report&)>;
  // Called on the watcher's thread before each wait for the kernel's reports
  // (`ending` false) and once when the watched folder is gone (`ending` true):
  // the milliseconds after which to be called again though nothing was
  // reported, or -1 for never.
  using Tick = std::function<int(bool ending)>;

  // A watcher that watches nothing yet, or the system's error text.
  static std::unique_ptr<FolderWatcher> create(Callback callback, std::string& error, Tick tick = nullptr);

  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Starts watching `folder` (once per watcher); nothing or the system's error text.
  std::optional<std::string> watch(const std::string& folder);

 private:
  enum class ItemKind { File, Folder, Link, SharedFile, Other };

  FolderWatcher(int inotify_fd, int stop_fd, Callback callback, Tick tick);
  void run();
  bool read_events();
  void remember(const std::string& name);
  void remember_all();
  std::string path_of(const std::string& name) const;
  EventKind removal_kind(const std::string& name, bool is_folder) const;

  int inotify_fd_;
  int stop_fd_;
  Callback callback_;
  Tick tick_;
  std::thread thread_;

  std::mutex mutex_;  // guards the fields below between watch() and the thread
  int watch_descriptor_ = -1;
  std::string folder_;
  bool folder_is_dir_ = true;
  // What each direct entry is, remembered when watching starts and on each
  // change, because a removal report no longer lets us look.
  std::unordered_map<std::string, ItemKind> items_;
};

// Managed state: at most one watcher, replaced by each successful watch().
struct WatcherState {
  Guarded<std::unique_ptr<FolderWatcher>> current;
};

// Receives the paths (see `event_path_to_text`) of each change worth a "file-changed" event. It
// is called on the watcher's own thread and must not wait for the main thread.
using Sink = std::function<void(std::vector<std::string> paths)>;

// The folder watched for `path`: the path itself when it is a folder, else its
// parent when it has a non-empty one, else the path itself.
std::string watched_folder(const std::string& path);

// Gathers the changes of a busy folder into few events. A change after a
// quiet spell of `interval` goes to the sink at once; the changes that follow
// within the interval are gathered and go out together when it ends, each
// path once, so a folder receiving thousands of files sends the page a few
// events a second instead of one per file. Past `max_paths` distinct paths
// the gathered event names only the folder, as when reports were dropped.
// Not thread-safe: the watcher's thread alone uses it.
class ChangeBatch {
 public:
  using Clock = std::chrono::steady_clock;

  ChangeBatch(Sink sink, std::string folder, std::chrono::milliseconds interval, std::size_t max_paths);

  void add(std::vector<std::string> paths, Clock::time_point now);
  // Sends what is gathered once its interval has ended, or at once when `all`;
  // the milliseconds until the next sending is due, or -1 when nothing waits.
  int flush(Clock::time_point now, bool all);

 private:
  void send(std::vector<std::string> paths, Clock::time_point now);

  Sink sink_;
  std::string folder_;
  std::chrono::milliseconds interval_;
  std::size_t max_paths_;
  std::optional<Clock::time_point> last_sent_;
  std::vector<std::string> gathered_;
  bool overflowed_ = false;
};

// How long a busy folder's changes are gathered into one "file-changed", and
// how many paths one such event names at most.
inline constexpr std::chrono::milliseconds kChangeInterval{100};
inline constexpr std::size_t kMaxChangedPaths = 256;

// Watches the folder of `path` and replaces the stored watcher. Nothing on
// success; otherwise the text of the failure ("监听器状态锁 poisoned", or
// "创建监听器失败: " / "监听目录失败: " followed by the system's text), in
// which case the stored watcher keeps running. With a `gather` interval above
// zero the changes pass through a ChangeBatch (kMaxChangedPaths); with zero,
// each change goes to the sink at once, alone.
std::optional<std::string> watch(WatcherState& state, const std::string& path, Sink sink,
                                 std::chrono::milliseconds gather = std::chrono::milliseconds{0});

// Stops the stored watcher, if any, and returns once its thread has ended, so
// its sink is never called afterwards; a poisoned lock does not keep it running.
// At quit this comes before the objects the sink reaches are destroyed.
void stop(WatcherState& state);

// Passes a report on to `sink` when it is a creation, a modification, the
// removal of a file, dropped reports or the end of the watched folder (the
// folder's own path); errors and every other removal are ignored, and so is a
// failing sink.
void on_watch_event(const Report& report, const Sink& sink);

// A path of an event as the page gets it: its bytes unchanged. The bridge
// writes bytes that are not UTF-8 escaped, so the page can name the same file
// back (a look-alike name with U+FFFD in it stays another file).
std::string event_path_to_text(const std::string& path);

}  // namespace tovrin::watcher
