/*
 * Exercises the folder watcher through its public calls. `watch` stores one watcher in a
 * `WatcherState` and hands lists of changed paths to a sink from another thread, and `stop` ends
 * that watcher. `watched_folder` picks the folder a path stands for, `ChangeBatch` gathers bursts
 * of changes, and `on_watch_event` filters single reports. `Collector` turns the asynchronous sink
 * into something a test can wait on, using a mutex and a condition variable. Most tests create a
 * marker file last and compare every event received before the marker's own event with an expected
 * list, so order across separate changes is checked.
 */
#include "src/watcher/watcher.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tovrin::watcher {
namespace {

using testing::ScratchDir;
using testing::write_bytes;
using Paths = std::vector<std::string>;

// Collects what a sink receives, from the watcher's thread.
class Collector {
 public:
  Sink sink() {
    // The sink captures this Collector by pointer, so the Collector must outlive anything that may
    // still call the sink. Each call appends one event and wakes every waiter.
    return [this](Paths paths) {
      std::lock_guard guard(mutex_);
      events_.push_back(std::move(paths));
      changed_.notify_all();
    };
  }
  // Waits until an event with exactly `paths` has arrived; false after a generous wait.
  bool wait_for(const Paths& paths) {
    std::unique_lock guard(mutex_);
    // The predicate is rechecked on every wakeup and scans all events so far, so an event that
    // arrived before this call still counts. The match must be exact, including the order of
    // paths.
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] {
      for (const Paths& e : events_)
        if (e == paths) return true;
      return false;
    });
  }
  // Waits until the events so far satisfy `done`; false after a generous wait.
  bool wait_until(const std::function<bool(const std::vector<Paths>&)>& done) {
    std::unique_lock guard(mutex_);
    // Same lock and wakeups as wait_for, but `done` sees the whole list, so a test can wait on any
    // condition over the events.
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return done(events_); });
  }
  std::vector<Paths> events() {
    // Returns a copy taken under the lock, so the caller can inspect it while the watcher keeps
    // appending.
    std::lock_guard guard(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Paths> events_;
};

void append(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  // A failing ASSERT returns only from this helper, not from the calling test. Without O_CREAT,
  // the file must already exist.
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

void touch(const std::string& path) {
  // O_EXCL makes this fail if the name exists, so every touch is a real creation and never a
  // change to an existing file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

// A change that is reported, made last: once its event is in, every event of
// what was done before it has been delivered too.
std::vector<Paths> events_up_to_marker(Collector& collector, const ScratchDir& dir) {
  // The counter is shared by every test in the process, so each marker name is new, which touch
  // with O_EXCL requires.
  static int markers = 0;
  const std::string marker = dir / ("zz-marker-" + std::to_string(++markers));
  touch(marker);
  EXPECT_TRUE(collector.wait_for({marker}));
  std::vector<Paths> events = collector.events();
  // The marker is the last change made, so its event is taken to be the last received and is
  // dropped. What remains are the events of the change under test. If nothing arrived, the empty
  // list is returned unchanged.
  if (!events.empty()) events.pop_back();
  return events;
}

// One row of the table. `before` prepares the folder before watching starts, so its changes are
// never reported. `expected` lists events in arrival order, each event being a list of paths.
struct ChangeCase {
  const char* name;
  std::function<void(const ScratchDir&)> before;  // done before watching
  std::function<void(const ScratchDir&)> change;
  std::function<std::vector<Paths>(const ScratchDir&)> expected;
};

TEST(Watcher, ReportsEachChangeOfADirectEntryOnce) {
  const auto none = [](const ScratchDir&) { return std::vector<Paths>{}; };
  const auto nothing = [](const ScratchDir&) {};
  // The expectations show the watch is not recursive: a new subfolder is reported, but nothing
  // inside it is. A rename gives two events, old name then new. Removing a folder, a symlink or
  // one name of a hard-linked file gives no event.
  const ChangeCase cases[] = {
      {"create a file", nothing, [](const ScratchDir& d) { touch(d / "a.md"); },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "a.md"}}; }},
      {"modify a file", [](const ScratchDir& d) { write_bytes(d / "a.md", "x"); },
       [](const ScratchDir& d) { append(d / "a.md", "more"); },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "a.md"}}; }},
      {"change a file's permissions", [](const ScratchDir& d) { write_bytes(d / "a.md", "x"); },
       [](const ScratchDir& d) { ::chmod((d / "a.md").c_str(), 0600); },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "a.md"}}; }},
      {"rename a file: old and new name", [](const ScratchDir& d) { write_bytes(d / "a.md", "x"); },
       [](const ScratchDir& d) { ::rename((d / "a.md").c_str(), (d / "b.md").c_str()); },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "a.md"}, {d / "b.md"}}; }},
      {"a save's new file written beside a file and renamed over it: only the file",
       [](const ScratchDir& d) { write_bytes(d / "a.md", "x"); },
       [](const ScratchDir& d) {
         // Creating, chmodding and renaming this temporary name is expected to collapse into a
         // single event for a.md, so the temporary name itself must never be reported.
         write_bytes(d / ".tovrin-save-0123abcd-a.md", "saved");
         ::chmod((d / ".tovrin-save-0123abcd-a.md").c_str(), 0644);
         ::rename((d / ".tovrin-save-0123abcd-a.md").c_str(), (d / "a.md").c_str());
       },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "a.md"}}; }},
      {"remove a file", [](const ScratchDir& d) { write_bytes(d / "a.md", "x"); },
       [](const ScratchDir& d) { ::unlink((d / "a.md").c_str()); },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "a.md"}}; }},
      {"remove a file created after watching started", nothing,
       [](const ScratchDir& d) {
         // A file both created and removed while watched gives two events for the same path, while
         // removing a file that existed beforehand gives one.
         touch(d / "a.md");
         ::unlink((d / "a.md").c_str());
       },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "a.md"}, {d / "a.md"}}; }},
      {"create a subfolder", nothing, [](const ScratchDir& d) { ::mkdir((d / "sub").c_str(), 0755); },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "sub"}}; }},
      {"rename a subfolder", [](const ScratchDir& d) { ::mkdir((d / "sub").c_str(), 0755); },
       [](const ScratchDir& d) { ::rename((d / "sub").c_str(), (d / "sub2").c_str()); },
       [](const ScratchDir& d) { return std::vector<Paths>{{d / "sub"}, {d / "sub2"}}; }},
      {"remove a subfolder: nothing", [](const ScratchDir& d) { ::mkdir((d / "sub").c_str(), 0755); },
       [](const ScratchDir& d) { ::rmdir((d / "sub").c_str()); }, none},
      {"remove a link: nothing",
       [](const ScratchDir& d) {
         write_bytes(d / "a.md", "x");
         ::symlink("a.md", (d / "l.md").c_str());
       },
       [](const ScratchDir& d) { ::unlink((d / "l.md").c_str()); }, none},
      {"remove one name of a hard-linked file: nothing",
       [](const ScratchDir& d) {
         // After the unlink, b.md still names the data; the empty expectation means removing one
         // name of a file is not reported.
         write_bytes(d / "a.md", "x");
         ::link((d / "a.md").c_str(), (d / "b.md").c_str());
       },
       [](const ScratchDir& d) { ::unlink((d / "a.md").c_str()); }, none},
      {"changes inside a subfolder: nothing",
       [](const ScratchDir& d) {
         ::mkdir((d / "sub").c_str(), 0755);
         write_bytes(d / "sub/old.md", "x");
       },
       [](const ScratchDir& d) {
         touch(d / "sub/new.md");
         append(d / "sub/old.md", "y");
         ::unlink((d / "sub/old.md").c_str());
         ::mkdir((d / "sub/deeper").c_str(), 0755);
       },
       none},
  };
  for (const ChangeCase& c : cases) {
    // Tags any failure below with the case name, since all cases share one test.
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.before(dir);
    // A fresh folder, state and collector per case keeps events from earlier cases out of this
    // one's comparison.
    WatcherState state;
    Collector collector;
    // `watch` returns nullopt on success and an error message otherwise.
    ASSERT_EQ(watch(state, dir.path(), collector.sink()), std::nullopt);
    c.change(dir);
    EXPECT_EQ(events_up_to_marker(collector, dir), c.expected(dir));
  }
}

TEST(Watcher, LinkMadeAfterWatchingStartedIsKnownAsALink) {
  // A link created and removed at once may be gone before the watcher looks
  // at it, and then counts as a file; given time to be seen, it is a link.
  ScratchDir dir;
  WatcherState state;
  Collector collector;
  ASSERT_EQ(watch(state, dir.path(), collector.sink()), std::nullopt);
  ::symlink("elsewhere.md", (dir / "l.md").c_str());
  // Waiting for the creation event gives the watcher time to see l.md as a link, so its later
  // removal is not reported.
  ASSERT_TRUE(collector.wait_for({dir / "l.md"}));
  ::unlink((dir / "l.md").c_str());
  EXPECT_EQ(events_up_to_marker(collector, dir), (std::vector<Paths>{{dir / "l.md"}}));
}

TEST(WatchedFolder, ChoosesTheFolderOfThePath) {
  ScratchDir dir;
  write_bytes(dir / "a.md", "x");
  ::mkdir((dir / "sub").c_str(), 0755);
  // An existing file or a missing name maps to its parent, and an existing folder maps to itself,
  // keeping a trailing slash. A missing parent such as gone is still chosen, and a bare relative
  // name stays as it is. For "/x/y//" the trailing slashes are dropped before the parent "/x" is
  // taken.
  const std::pair<std::string, std::string> cases[] = {
      {dir / "a.md", dir.path()},
      {dir / "sub", dir / "sub"},
      {dir / "sub/", dir / "sub/"},
      {dir / "missing.md", dir.path()},
      {dir / "gone/missing.md", dir / "gone"},
      {"/", "/"},
      {"", ""},
      {"a.md", "a.md"},
      {"rel/a.md", "rel"},
      {"/top-level-file-that-is-not-there", "/"},
      {"/x/y//", "/x"},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(watched_folder(path), folder) << path;
}

TEST(Watcher, WatchingAFilePathWatchesItsFolder) {
  ScratchDir dir;
  write_bytes(dir / "doc.md", "x");
  WatcherState state;
  Collector collector;
  // Given a file path, the whole folder is watched, so a new sibling file is reported.
  ASSERT_EQ(watch(state, dir / "doc.md", collector.sink()), std::nullopt);
  touch(dir / "other.md");
  EXPECT_EQ(events_up_to_marker(collector, dir), (std::vector<Paths>{{dir / "other.md"}}));
}

TEST(Watcher, FailureKeepsTheStoredWatcher) {
  ScratchDir dir;
  WatcherState state;
  Collector first;
  ASSERT_EQ(watch(state, dir.path(), first.sink()), std::nullopt);

  Collector second;
  // The exact message is compared, including the OS error text and number.
  EXPECT_EQ(watch(state, dir / "gone/doc.md", second.sink()),
            std::optional<std::string>("监听目录失败: No such file or directory (os error 2)"));
  // The explicit length 10 keeps the embedded NUL in the path, which the expected result says
  // fails with EINVAL.
  EXPECT_EQ(watch(state, dir / std::string("x\0y/doc.md", 10), second.sink()),
            std::optional<std::string>("监听目录失败: Invalid argument (os error 22)"));
  // After poison() the call is expected to fail with a lock error. The first watcher must still be
  // running afterwards, and the second sink must never be called.
  state.current.poison();
  EXPECT_EQ(watch(state, dir.path(), second.sink()), std::optional<std::string>("监听器状态锁 poisoned"));

  touch(dir / "a.md");
  EXPECT_EQ(events_up_to_marker(first, dir), (std::vector<Paths>{{dir / "a.md"}}));
  EXPECT_TRUE(second.events().empty());
}

TEST(Watcher, ReplacingTheWatcherSilencesTheOldFolder) {
  ScratchDir old_dir, new_dir;
  WatcherState state;
  Collector old_sink, new_sink;
  ASSERT_EQ(watch(state, old_dir.path(), old_sink.sink()), std::nullopt);
  // A second watch on the same state replaces the first, and the file path means new_dir is
  // watched.
  ASSERT_EQ(watch(state, new_dir / "doc.md", new_sink.sink()), std::nullopt);

  touch(old_dir / "a.md");
  touch(new_dir / "b.md");
  EXPECT_EQ(events_up_to_marker(new_sink, new_dir), (std::vector<Paths>{{new_dir / "b.md"}}));
  // The old sink gets nothing, even for a change in its own folder made after the replacement.
  EXPECT_TRUE(old_sink.events().empty());

  // The same folder again: one watcher, the new one.
  Collector again;
  // Watching the very same folder again still replaces the watcher. The later check on new_sink
  // shows c.md and the second marker reached only the new sink.
  ASSERT_EQ(watch(state, new_dir.path(), again.sink()), std::nullopt);
  touch(new_dir / "c.md");
  EXPECT_EQ(events_up_to_marker(again, new_dir), (std::vector<Paths>{{new_dir / "c.md"}}));
  EXPECT_EQ(new_sink.events().size(), 2u);  // b.md and the first marker only
}

TEST(Watcher, StoppingEndsTheWatcherSoItsSinkIsNeverCalledAfterwards) {
  ScratchDir dir;
  WatcherState state;
  Collector collector;
  std::atomic<bool> stopped{false};
  std::atomic<int> calls_after_stop{0};
  Sink collect = collector.sink();
  // Held by the sink as well, for as long as anything can call it.
  auto held = std::make_shared<int>(0);
  // `held` is captured by value into the sink, so its use count shows whether any copy of the sink
  // still exists.
  ASSERT_EQ(watch(state, dir.path(),
                  [&, held](Paths paths) {
                    // Any call after stop() has returned is counted here. `stopped` is atomic
                    // because it is read on the watcher's thread.
                    if (stopped) ++calls_after_stop;
                    collect(std::move(paths));
                  }),
            std::nullopt);
  touch(dir / "a.md");
  ASSERT_TRUE(collector.wait_for({dir / "a.md"}));
  // Changes still queued in the kernel when the stop comes are not delivered either.
  for (int i = 0; i < 200; ++i) touch(dir / ("b" + std::to_string(i)));
  // The 200 creations just made may still be queued. The checks below require that none of them
  // reaches the sink once stop returns.
  stop(state);
  stopped = true;
  // The sink is gone with the watcher: nothing is left that could call it.
  EXPECT_EQ(held.use_count(), 1);
  // Changes after stopping must produce no call at all.
  for (int i = 0; i < 20; ++i) touch(dir / ("c" + std::to_string(i)));
  EXPECT_EQ(calls_after_stop, 0);
  stop(state);  // nothing stored: nothing happens
}

TEST(Watcher, DroppedReportsGiveTheFolderItself) {
  int limit = 16384;
  // The kernel's limit on queued inotify events; a very large limit would need too many files to
  // overflow, so the test is skipped.
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
  if (limit > 100000) GTEST_SKIP() << "the event queue is too long to fill here";

  ScratchDir dir;
  WatcherState state;
  std::mutex mutex;
  std::condition_variable cv;
  bool released = false;
  Collector collector;
  Sink collect = collector.sink();
  // The first event holds the watcher's thread until the kernel's queue has overflowed.
  ASSERT_EQ(watch(state, dir.path(),
                  [&](Paths paths) {
                    // The first delivery blocks the watcher's thread until released, so the kernel
                    // keeps queueing events with no reader draining them.
                    std::unique_lock guard(mutex);
                    cv.wait(guard, [&] { return released; });
                    collect(std::move(paths));
                  }),
            std::nullopt);
  // Creating 2000 more files than the limit forces the kernel queue to overflow and drop events.
  for (int i = 0; i < limit + 2000; ++i) touch(dir / ("f" + std::to_string(i)));
  {
    std::lock_guard guard(mutex);
    released = true;
  }
  cv.notify_all();
  // The expected sign of the overflow is one event naming the watched folder itself, rather than
  // the lost file names.
  EXPECT_TRUE(collector.wait_for({dir.path()}));
}

// Processor time of this whole process so far.
std::chrono::microseconds cpu_time() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // User and system time are summed field by field. A microsecond total above one second is still
  // correct because the chrono durations are added.
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST(Watcher, TheWatchedFolderMovedOrRemovedIsReportedOnceAndTheWatchEnds) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> before;
    std::function<void(const std::string& folder, const std::string& moved)> end;
    std::function<std::vector<Paths>(const std::string& folder)> expected;
  };
  // Renaming or removing an empty folder reports only the folder. Removing it with its document
  // reports the document first, then the folder.
  const Case cases[] = {
      {"renamed", [](const std::string& f) { write_bytes(f + "/doc.md", "x"); },
       [](const std::string& f, const std::string& moved) { ASSERT_EQ(::rename(f.c_str(), moved.c_str()), 0); },
       [](const std::string& f) { return std::vector<Paths>{{f}}; }},
      {"removed while empty", [](const std::string&) {},
       [](const std::string& f, const std::string&) { ASSERT_EQ(::rmdir(f.c_str()), 0); },
       [](const std::string& f) { return std::vector<Paths>{{f}}; }},
      {"removed with its document", [](const std::string& f) { write_bytes(f + "/doc.md", "x"); },
       [](const std::string& f, const std::string&) { std::filesystem::remove_all(f); },
       [](const std::string& f) { return std::vector<Paths>{{f + "/doc.md"}, {f}}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string folder = dir / "watched";
    const std::string moved = dir / "moved";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    c.before(folder);
    WatcherState state;
    Collector collector;
    // The watch is started on a file path, so the folder that holds it is watched.
    ASSERT_EQ(watch(state, folder + "/doc.md", collector.sink()), std::nullopt);

    c.end(folder, moved);
    ASSERT_TRUE(collector.wait_for({folder}));
    // Then silence, without spinning: nothing from the folder where it went
    // or from a new folder at the old path.
    const auto cpu_before = cpu_time();
    // Only the renamed case leaves a folder at `moved`; a change there must not be reported.
    if (std::filesystem::exists(moved)) touch(moved + "/after.md");
    // A new folder at the old path, and a file in it, must not be reported either, because the
    // watch has ended.
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    touch(folder + "/after.md");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LT(cpu_time() - cpu_before, std::chrono::milliseconds(100));
    EXPECT_EQ(collector.events(), c.expected(folder));

    // The ended watcher is stopped like any other, and a new watch works.
    Collector next;
    // The ended watcher is still stored; watching again replaces it like any other. Removing
    // after.md must then be reported.
    ASSERT_EQ(watch(state, folder, next.sink()), std::nullopt);
    ::unlink((folder + "/after.md").c_str());
    EXPECT_TRUE(next.wait_for({folder + "/after.md"}));
  }
}

TEST(ChangeBatch, SendsAChangeAfterQuietAtOnceAndGathersTheRestUntilTheIntervalEnds) {
  using std::chrono::milliseconds;
  // Time starts at the clock's epoch and `at` builds exact points from it. The batch uses a 100 ms
  // interval and a bound of 3 paths.
  const ChangeBatch::Clock::time_point t0{};
  std::vector<Paths> sent;
  ChangeBatch batch([&](Paths paths) { sent.push_back(std::move(paths)); }, "/d", milliseconds(100), 3);
  const auto at = [&](int ms) { return t0 + milliseconds(ms); };

  // At 0 the first change goes out at once and opens an interval that ends at 100.
  batch.add({"/d/a"}, at(0));
  EXPECT_EQ(sent, (std::vector<Paths>{{"/d/a"}})) << "the first change goes at once";
  batch.add({"/d/b"}, at(10));
  batch.add({"/d/c"}, at(20));
  batch.add({"/d/b"}, at(30));
  EXPECT_EQ(sent.size(), 1u) << "changes within the interval wait";
  // Nothing is sent yet at 40; the return value is the time left in the interval, 100 - 40 = 60
  // ms.
  EXPECT_EQ(batch.flush(at(40), false), 60) << "the time until the interval ends";
  // At 100 the gathered paths are sent: b is kept once, in first-seen order. A result of -1 means
  // nothing is waiting.
  EXPECT_EQ(batch.flush(at(100), false), -1);
  EXPECT_EQ(sent.back(), (Paths{"/d/b", "/d/c"})) << "gathered, each path once, in order";

  // A change right after that sending waits for the next interval's end.
  batch.add({"/d/d"}, at(150));
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(batch.flush(at(200), false), -1);
  EXPECT_EQ(sent.back(), (Paths{"/d/d"}));

  // After a quiet interval, a change goes at once again.
  batch.add({"/d/e"}, at(400));
  EXPECT_EQ(sent.back(), (Paths{"/d/e"}));
  EXPECT_EQ(batch.flush(at(450), false), -1) << "nothing waits";
}

TEST(ChangeBatch, MoreDistinctPathsThanTheBoundNameTheFolderAlone) {
  using std::chrono::milliseconds;
  const ChangeBatch::Clock::time_point t0{};
  std::vector<Paths> sent;
  ChangeBatch batch([&](Paths paths) { sent.push_back(std::move(paths)); }, "/d", milliseconds(100), 3);
  batch.add({"/d/first"}, t0);
  // These three paths arrive 1 ms into the interval opened by the first change at t0. Three is
  // exactly the bound.
  for (const char* name : {"/d/a", "/d/b", "/d/c"}) batch.add({name}, t0 + milliseconds(1));
  EXPECT_EQ(batch.flush(t0 + milliseconds(100), false), -1);
  EXPECT_EQ(sent.back(), (Paths{"/d/a", "/d/b", "/d/c"})) << "at the bound: every path";
  // Five distinct paths (a, b, c, x, y) exceed the bound of 3, so the gathered event is replaced
  // by the folder "/d".
  for (const char* name : {"/d/a", "/d/b", "/d/c", "/d/x"}) batch.add({name}, t0 + milliseconds(101));
  batch.add({"/d/y"}, t0 + milliseconds(102));
  // Passing true sends what is waiting at 150, before the interval ends at 200.
  batch.flush(t0 + milliseconds(150), true);
  EXPECT_EQ(sent.back(), (Paths{"/d"})) << "over it: the folder, sent at once when all is asked for";
  // The three events are first, the gathered three, and the folder.
  EXPECT_EQ(sent.size(), 3u);
}

TEST(Watcher, GatheringSendsABurstOfNewFilesAsFewEventsTheFirstAtOnce) {
  ScratchDir dir;
  WatcherState state;
  Collector collector;
  // Passing kChangeInterval turns on gathering for the real watcher.
  ASSERT_EQ(watch(state, dir.path(), collector.sink(), kChangeInterval), std::nullopt);
  const int files = 3000;
  for (int i = 0; i < files; ++i) touch(dir / ("f" + std::to_string(i)));
  // Past the bound of paths, a gathered event names the folder in their place.
  ASSERT_TRUE(collector.wait_until([&](const std::vector<Paths>& events) {
    return std::find(events.begin(), events.end(), Paths{dir.path()}) != events.end();
  }));
  const std::vector<Paths> events = collector.events();
  EXPECT_EQ(events.front(), (Paths{dir / "f0"})) << "the first change goes at once, alone";
  EXPECT_LT(events.size(), 200u) << "gathered, not one event per file";
}

TEST(OnWatchEvent, PassesCreationsModificationsFileRemovalsAndRescans) {
  struct Case {
    // The report's third member is an optional error; a report carrying one has no paths.
    Report report;
    std::optional<Paths> emitted;
  };
  // Creations, modifications, file removals, rescans and a gone folder pass their paths through.
  // Folder removals, other removals and errors send nothing.
  const Case cases[] = {
      {{EventKind::Create, {"/d/a"}, {}}, Paths{"/d/a"}},
      {{EventKind::Modify, {"/d/a"}, {}}, Paths{"/d/a"}},
      {{EventKind::RemoveFile, {"/d/a"}, {}}, Paths{"/d/a"}},
      {{EventKind::Rescan, {"/d"}, {}}, Paths{"/d"}},
      {{EventKind::Gone, {"/d"}, {}}, Paths{"/d"}},
      {{EventKind::RemoveFolder, {"/d/s"}, {}}, std::nullopt},
      {{EventKind::RemoveOther, {"/d/l"}, {}}, std::nullopt},
      {{EventKind::Modify, {}, std::string("some error")}, std::nullopt},
      // The bytes as they are: the bridge carries them to the page escaped.
      {{EventKind::Create, {"/d/caf\xE9\xFF.md"}, {}}, Paths{"/d/caf\xE9\xFF.md"}},
  };
  for (const Case& c : cases) {
    std::optional<Paths> got;
    on_watch_event(c.report, [&](Paths paths) { got = std::move(paths); });
    // The failure message names the report's first path, or "error" when the report has no paths.
    EXPECT_EQ(got, c.emitted) << (c.report.paths.empty() ? "error" : c.report.paths.front());
  }
  // A failing sink is ignored.
  EXPECT_NO_THROW(on_watch_event({EventKind::Create, {"/d/a"}, {}}, [](Paths) { throw std::runtime_error("x"); }));
}

}  // namespace
}  // namespace tovrin::watcher
