#include "src/watcher/watcher.hpp"

#include "src/base/app_error.hpp"
#include "src/base/path_text.hpp"
#include "src/base/save_temp.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace tovrin::watcher {

namespace {

// Everything that changes the folder or one of its direct entries. Opening,
// reading and closing are not changes. IN_EXCL_UNLINK: writes to a file that
// is already removed name no path that exists any more.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_EXCL_UNLINK;

// The parent of `path` as a path library gives it: trailing slashes do not make
// a component; a single relative component has the empty parent; the root has none.
std::optional<std::string> parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  if (end == 0) return std::nullopt;  // "" or only slashes: the root
  const std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return std::string();
  std::size_t parent_end = slash;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  if (parent_end == 0) return std::string("/");
  return path.substr(0, parent_end);
}

bool is_folder(const std::string& path) {
  struct stat st {};
  return !has_interior_nul(path) && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::unique_ptr<FolderWatcher> FolderWatcher::create(Callback callback, std::string& error, Tick tick) {
  const int inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) {
    error = os_error_text(errno);
    return nullptr;
  }
  const int stop_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop_fd < 0) {
    error = os_error_text(errno);
    ::close(inotify_fd);
    return nullptr;
  }
  std::unique_ptr<FolderWatcher> watcher(new FolderWatcher(inotify_fd, stop_fd, std::move(callback), std::move(tick)));
  try {
    watcher->thread_ = std::thread(&FolderWatcher::run, watcher.get());
  } catch (const std::system_error& e) {
    error = e.what();
    return nullptr;
  }
  return watcher;
}

FolderWatcher::FolderWatcher(int inotify_fd, int stop_fd, Callback callback, Tick tick)
    : inotify_fd_(inotify_fd), stop_fd_(stop_fd), callback_(std::move(callback)), tick_(std::move(tick)) {}

FolderWatcher::~FolderWatcher() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    while (::write(stop_fd_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  ::close(stop_fd_);
  ::close(inotify_fd_);  // also removes the watch
}

std::optional<std::string> FolderWatcher::watch(const std::string& folder) {
  if (has_interior_nul(folder)) return os_error_text(kInvalidPathErrno);
  std::lock_guard guard(mutex_);
  if (watch_descriptor_ >= 0) return os_error_text(EBUSY);
  const int wd = ::inotify_add_watch(inotify_fd_, folder.c_str(), kWatchMask);
  if (wd < 0) return os_error_text(errno);
  watch_descriptor_ = wd;
  folder_ = folder;
  folder_is_dir_ = is_folder(folder);
  remember_all();
  return std::nullopt;
}

std::string FolderWatcher::path_of(const std::string& name) const {
  if (name.empty()) return folder_;
  if (!folder_.empty() && folder_.back() == '/') return folder_ + name;
  return folder_ + "/" + name;
}

void FolderWatcher::remember(const std::string& name) {
  struct stat st {};
  if (::lstat(path_of(name).c_str(), &st) != 0) {
    items_.erase(name);
    return;
  }
  ItemKind kind = ItemKind::Other;
  if (S_ISLNK(st.st_mode)) kind = ItemKind::Link;
  else if (S_ISDIR(st.st_mode)) kind = ItemKind::Folder;
  else if (S_ISREG(st.st_mode)) kind = st.st_nlink > 1 ? ItemKind::SharedFile : ItemKind::File;
  items_[name] = kind;
}

void FolderWatcher::remember_all() {
  items_.clear();
  if (!folder_is_dir_) return;
  DIR* dir = ::opendir(folder_.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") remember(name);
  }
  ::closedir(dir);
}

EventKind FolderWatcher::removal_kind(const std::string& name, bool is_dir) const {
  if (is_dir) return EventKind::RemoveFolder;
  const auto found = items_.find(name);
  // An entry that came and went before it could be looked at counts as a file:
  // a reload too many is harmless, a missed one leaves a stale view.
  if (found == items_.end()) return EventKind::RemoveFile;
  switch (found->second) {
    case ItemKind::File: return EventKind::RemoveFile;
    case ItemKind::Folder: return EventKind::RemoveFolder;
    default: return EventKind::RemoveOther;
  }
}

void FolderWatcher::run() {
  pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
  const auto tick = [this](bool ending) {
    try {
      return tick_ ? tick_(ending) : -1;
    } catch (...) {
      return -1;
    }
  };
  for (;;) {
    if (::poll(fds, 2, tick(false)) < 0) {
      if (errno == EINTR) continue;
      // Nothing can be watched any more; wait only for the stop.
      const std::string text = os_error_text(errno);
      try {
        callback_(Report{EventKind::Modify, {}, text});
      } catch (...) {
      }
      fds[1].fd = -1;
      pollfd stop{stop_fd_, POLLIN, 0};
      while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
      }
      return;
    }
    if (fds[0].revents != 0) return;
    if (fds[1].revents != 0 && !read_events()) {
      tick(true);  // what was gathered goes out before the watch ends
      return;
    }
  }
}

// False once the watched folder itself is gone: the thread then ends, and the
// destructor's stop finds it ended.
bool FolderWatcher::read_events() {
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) {
        const std::string text = os_error_text(errno);
        try {
          callback_(Report{EventKind::Modify, {}, text});
        } catch (...) {
        }
      }
      return true;
    }
    if (n == 0) return true;

    std::vector<Report> reports;
    bool gone = false;
    {
      std::lock_guard guard(mutex_);
      for (ssize_t offset = 0; offset < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::uint32_t mask = event->mask;

        if (mask & IN_Q_OVERFLOW) {
          // Changes were lost: the folder as a whole is reported, so the page
          // reloads instead of keeping a view older than the file on disk.
          remember_all();
          reports.push_back(Report{EventKind::Rescan, {folder_}, std::nullopt});
          continue;
        }
        if (event->wd != watch_descriptor_) continue;
        if (mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) {
          // The folder moved away or ended. A moved folder would go on
          // reporting under its old path, a removed one would say nothing
          // more: the page is told once, and the watch ends here. Whatever
          // follows in this read belongs to a folder no longer watched.
          reports.push_back({EventKind::Gone, {folder_}, {}});
          ::inotify_rm_watch(inotify_fd_, watch_descriptor_);
          gone = true;
          break;
        }

        const std::string name = event->len > 0 ? std::string(event->name, ::strnlen(event->name, event->len)) : "";
        const std::string path = path_of(name);
        if (name.empty()) {
          // The watched item itself.
          if (mask & (IN_MODIFY | IN_ATTRIB)) reports.push_back({EventKind::Modify, {path}, {}});
          continue;
        }
        // A save's temporary file is no document: what tells of the save is
        // the file it becomes, reported when it takes the document's name.
        if (is_save_temp_name(name)) continue;
        if (mask & IN_CREATE) {
          remember(name);
          reports.push_back({EventKind::Create, {path}, {}});
        } else if (mask & IN_DELETE) {
          reports.push_back({removal_kind(name, (mask & IN_ISDIR) != 0), {path}, {}});
          items_.erase(name);
        } else if (mask & IN_MOVED_FROM) {
          items_.erase(name);
          reports.push_back({EventKind::Modify, {path}, {}});
        } else if (mask & IN_MOVED_TO) {
          remember(name);
          reports.push_back({EventKind::Modify, {path}, {}});
        } else if (mask & IN_ATTRIB) {
          remember(name);  // a new or removed hard link changes what the entry is
          reports.push_back({EventKind::Modify, {path}, {}});
        } else if (mask & IN_MODIFY) {
          reports.push_back({EventKind::Modify, {path}, {}});
        }
      }
    }
    for (const Report& report : reports) {
      try {
        callback_(report);
      } catch (...) {
      }
    }
    if (gone) return false;
  }
}

std::string watched_folder(const std::string& path) {
  if (is_folder(path)) return path;
  const std::optional<std::string> parent = parent_of(path);
  if (parent && !parent->empty()) return *parent;
  return path;
}

ChangeBatch::ChangeBatch(Sink sink, std::string folder, std::chrono::milliseconds interval, std::size_t max_paths)
    : sink_(std::move(sink)), folder_(std::move(folder)), interval_(interval), max_paths_(max_paths) {}

void ChangeBatch::send(std::vector<std::string> paths, Clock::time_point now) {
  last_sent_ = now;
  try {
    if (sink_) sink_(std::move(paths));
  } catch (...) {
  }
}

void ChangeBatch::add(std::vector<std::string> paths, Clock::time_point now) {
  if (gathered_.empty() && !overflowed_ && (!last_sent_ || now - *last_sent_ >= interval_)) {
    send(std::move(paths), now);
    return;
  }
  if (overflowed_) return;
  for (std::string& path : paths) {
    // A linear look-up: the list never holds more than max_paths_.
    if (std::find(gathered_.begin(), gathered_.end(), path) != gathered_.end()) continue;
    if (gathered_.size() == max_paths_) {
      overflowed_ = true;
      gathered_.clear();
      return;
    }
    gathered_.push_back(std::move(path));
  }
}

int ChangeBatch::flush(Clock::time_point now, bool all) {
  if (gathered_.empty() && !overflowed_) return -1;
  const Clock::time_point due = last_sent_ ? *last_sent_ + interval_ : now;
  if (!all && now < due) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    return static_cast<int>(std::max<std::int64_t>(1, wait));
  }
  std::vector<std::string> paths = overflowed_ ? std::vector<std::string>{folder_} : std::move(gathered_);
  gathered_.clear();
  overflowed_ = false;
  send(std::move(paths), now);
  return -1;
}

std::optional<std::string> watch(WatcherState& state, const std::string& path, Sink sink,
                                 std::chrono::milliseconds gather) {
  const std::string folder = watched_folder(path);
  auto lock = state.current.lock();
  if (lock.poisoned()) return std::string("监听器状态锁 poisoned");

  std::string error;
  FolderWatcher::Callback callback;
  FolderWatcher::Tick tick;
  if (gather.count() > 0) {
    auto batch = std::make_shared<ChangeBatch>(std::move(sink), folder, gather, kMaxChangedPaths);
    callback = [batch](const Report& report) {
      on_watch_event(report, [&batch](std::vector<std::string> paths) {
        batch->add(std::move(paths), ChangeBatch::Clock::now());
      });
    };
    tick = [batch](bool ending) { return batch->flush(ChangeBatch::Clock::now(), ending); };
  } else {
    callback = [sink = std::move(sink)](const Report& report) { on_watch_event(report, sink); };
  }
  std::unique_ptr<FolderWatcher> fresh = FolderWatcher::create(std::move(callback), error, std::move(tick));
  if (!fresh) return "创建监听器失败: " + error;
  if (std::optional<std::string> failed = fresh->watch(folder)) return "监听目录失败: " + *failed;

  // The old watcher is destroyed here, after the new one runs; its thread has
  // ended before the lock is released.
  *lock = std::move(fresh);
  return std::nullopt;
}

void stop(WatcherState& state) {
  auto lock = state.current.lock();
  lock->reset();
}

void on_watch_event(const Report& report, const Sink& sink) {
  if (report.error) return;
  switch (report.kind) {
    case EventKind::Create:
    case EventKind::Modify:
    case EventKind::RemoveFile:
    case EventKind::Rescan:
    case EventKind::Gone:
      break;
    case EventKind::RemoveFolder:
    case EventKind::RemoveOther:
      return;
  }
  std::vector<std::string> texts;
  texts.reserve(report.paths.size());
  for (const std::string& path : report.paths) texts.push_back(event_path_to_text(path));
  try {
    if (sink) sink(std::move(texts));
  } catch (...) {
  }
}

std::string event_path_to_text(const std::string& path) { return path; }

}  // namespace tovrin::watcher
