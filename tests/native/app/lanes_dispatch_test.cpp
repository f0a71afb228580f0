// The long commands on the runtime's lanes, with real threads: the order each
// lane keeps, as the page relies on it.
#include "src/lib/dispatch.hpp"
#include "src/watcher/watcher.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <fwcore/lanes.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tovrin {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::ScratchDir;

// The program's data folder in these tests, where saves keep their records:
// set before anything asks where it is (the answer is kept for the process's life).
const ScratchDir& data_home() {
  static const ScratchDir dir;
  return dir;
}
const bool kDataHomeSet = ::setenv("XDG_DATA_HOME", data_home().path().c_str(), 1) == 0;

// An application handle whose lanes are real threads; events are recorded.
class LanedApp : public fw::AppHandle {
 public:
  fw::Window* get_window(const std::string&) override { return nullptr; }
  bool emit(const std::string& event, const json& payload) override {
    std::lock_guard lock(mutex_);
    emitted_.emplace_back(event, payload);
    changed_.notify_all();
    return true;
  }
  void spawn(std::function<void()> task) override { task(); }
  void spawn_in_lane(const std::string& lane, std::function<void()> task) override {
    lanes_.post(lane, std::move(task));
  }
  void run_on_main(std::function<void()> task) override { task(); }
  fw::StateRegistry& states() override { return registry; }
  void exit(int) override {}

  bool wait_for_event(const std::string& event, const json& payload) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] {
      for (const auto& e : emitted_)
        if (e == std::pair(event, payload)) return true;
      return false;
    });
  }
  std::vector<std::pair<std::string, json>> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  fw::StateRegistry registry;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, json>> emitted_;
  fw::core::Lanes lanes_;  // last: its threads end before the rest goes
};

// A request whose one answer may come from any thread.
class WaitedInvoke : public fw::Invoke {
 public:
  WaitedInvoke(std::string name, json args) : name_(std::move(name)), args_(std::move(args)) {}
  const std::string& name() const override { return name_; }
  const json& args() const override { return args_; }
  const std::string& window_label() const override { return label_; }
  void resolve(const json& value) override { record("resolve", value); }
  void resolve_json_text(std::string text) override { record("resolve", json::parse(text)); }
  void resolve_bytes(std::vector<std::uint8_t> bytes) override {
    record("bytes", std::string(bytes.begin(), bytes.end()));
  }
  void reject(const json& value) override { record("reject", value); }
  void reject_text(const std::string& text) override { record("reject_text", text); }

  // The answer's kind and value, once it has come.
  std::pair<std::string, json> answer() {
    std::unique_lock lock(mutex_);
    EXPECT_TRUE(answered_.wait_for(lock, 60s, [&] { return !kind_.empty(); })) << name_;
    return {kind_, value_};
  }

 private:
  void record(const char* kind, json value) {
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(kind_.empty()) << "a second answer to " << name_;
    kind_ = kind;
    value_ = std::move(value);
    answered_.notify_all();
  }
  std::string name_;
  json args_;
  std::string label_ = "main";
  std::mutex mutex_;
  std::condition_variable answered_;
  std::string kind_;
  json value_;
};

using Answer = std::pair<std::string, json>;
const Answer kNull{"resolve", nullptr};

class LaneOrder : public ::testing::Test {
 protected:
  void SetUp() override { app.registry.manage(state); }
  // As at quit: the watcher stops before the handle it emits through goes.
  void TearDown() override { watcher::stop(*state); }

  std::shared_ptr<WaitedInvoke> call(const std::string& name, json args) {
    auto request = std::make_shared<WaitedInvoke>(name, std::move(args));
    EXPECT_TRUE(dispatch_command(app, request));
    return request;
  }

  LanedApp app;
  std::shared_ptr<watcher::WatcherState> state = std::make_shared<watcher::WatcherState>();
};

// The inotify instances this process holds open (each watcher has its own).
int inotify_instances() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:inotify") ++count;
  }
  return count;
}

void touch(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0) << path;
  ::close(fd);
}

TEST_F(LaneOrder, SavesOfOneFileLandInTheOrderAskedAndALaterReadSeesTheLastOne) {
  ScratchDir dir;
  const std::string file = dir / "notes.md";
  testing::write_bytes(file, "old");
  // A large save asked first would finish after a small one asked next, were
  // the two run side by side.
  const std::string large(8 << 20, 'a');
  std::vector<std::shared_ptr<WaitedInvoke>> saves;
  for (int round = 0; round < 5; ++round) {
    saves.push_back(call("write_file", {{"path", file}, {"content", large}}));
    saves.push_back(call("write_file", {{"path", file}, {"content", "round " + std::to_string(round)}}));
  }
  auto read = call("read_markdown_file", {{"path", file}});
  for (auto& save : saves) EXPECT_EQ(save->answer(), kNull);
  EXPECT_EQ(read->answer(), Answer("bytes", "round 4"));
  EXPECT_EQ(testing::read_bytes(file), "round 4");
}

TEST_F(LaneOrder, AWatchAskedAfterAnotherLeavesTheLaterFolderWatchedWhateverTheFirstFoldersSize) {
  ScratchDir large, small;
  for (int i = 0; i < 20000; ++i) touch(large / ("f" + std::to_string(i) + ".md"));
  auto first = call("watch_path", {{"path", large / "f1.md"}});
  auto second = call("watch_path", {{"path", small / "a.md"}});
  EXPECT_EQ(first->answer(), kNull);
  EXPECT_EQ(second->answer(), kNull);

  // The first watcher was stopped before the second answer came: one watcher
  // is left, and it watches the later folder.
  EXPECT_EQ(inotify_instances(), 1);
  touch(large / "late.md");
  touch(small / "a.md");
  EXPECT_TRUE(app.wait_for_event("file-changed", json::array({small / "a.md"})));
  for (const auto& [event, payload] : app.emitted()) EXPECT_EQ(payload, json::array({small / "a.md"}));
}

}  // namespace
}  // namespace tovrin
