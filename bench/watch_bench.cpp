// How long watch_path holds the calling thread (the main loop) for a folder of
// many entries: the watcher's first look over the folder, as the main loop ran
// it when watch_path ran there, beside what dispatching watch_path costs the
// caller now that it runs on its lane, and the time until its answer.
// Makes the folder in a temporary folder and removes it afterwards.
//   tovrin_watch_bench [ENTRIES (default 100000)] [RUNS (default 9)]
#include "src/lib/dispatch.hpp"
#include "src/watcher/watcher.hpp"

#include <fwcore/lanes.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An application handle with real lanes and no window.
class BenchApp : public fw::AppHandle {
 public:
  fw::Window* get_window(const std::string&) override { return nullptr; }
  bool emit(const std::string&, const nlohmann::json&) override { return true; }
  void spawn(std::function<void()> task) override { task(); }
  void spawn_in_lane(const std::string& lane, std::function<void()> task) override {
    lanes_.post(lane, std::move(task));
  }
  void run_on_main(std::function<void()> task) override { task(); }
  fw::StateRegistry& states() override { return registry; }
  void exit(int) override {}
  fw::StateRegistry registry;

 private:
  fw::core::Lanes lanes_;
};

// A watch_path request that signals its answer.
class WatchRequest : public fw::Invoke {
 public:
  explicit WatchRequest(const std::string& path) : args_{{"path", path}} {}
  const std::string& name() const override { return name_; }
  const nlohmann::json& args() const override { return args_; }
  const std::string& window_label() const override { return label_; }
  void resolve(const nlohmann::json&) override { answered.set_value(true); }
  void resolve_json_text(std::string) override { answered.set_value(true); }
  void resolve_bytes(std::vector<std::uint8_t>) override { answered.set_value(true); }
  void reject(const nlohmann::json&) override { answered.set_value(false); }
  void reject_text(const std::string&) override { answered.set_value(false); }
  std::promise<bool> answered;

 private:
  std::string name_ = "watch_path";
  nlohmann::json args_;
  std::string label_ = "main";
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int entries = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  std::string folder = (std::filesystem::temp_directory_path() / "tovrin-watch-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  for (int i = 0; i < entries; ++i) {
    const std::string path = folder + "/File " + std::to_string(i) + ".md";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  const std::string file = folder + "/File 1.md";

  std::vector<double> direct;
  for (int i = 0; i < runs; ++i) {
    tovrin::watcher::WatcherState state;
    const auto start = Clock::now();
    tovrin::watcher::watch(state, file, [](std::vector<std::string>) {});
    direct.push_back(ms_since(start));
  }

  BenchApp app;
  auto state = std::make_shared<tovrin::watcher::WatcherState>();
  app.registry.manage(state);
  std::vector<double> caller, answer;
  for (int i = 0; i < runs; ++i) {
    auto request = std::make_shared<WatchRequest>(file);
    auto answered = request->answered.get_future();
    const auto start = Clock::now();
    tovrin::dispatch_command(app, request);
    caller.push_back(ms_since(start));
    answered.wait();
    answer.push_back(ms_since(start));
  }
  tovrin::watcher::stop(*state);

  std::printf("watch_path over a folder of %d entries, median of %d runs:\n", entries, runs);
  std::printf("  first look over the folder (held the main loop when it ran there) %9.3f ms\n", median(direct));
  std::printf("  dispatching watch_path, time on the calling thread now           %9.3f ms\n", median(caller));
  std::printf("  dispatching watch_path, until its answer                         %9.3f ms\n", median(answer));
  std::printf("  ratio, main-loop time before / now                               %9.0fx\n",
              median(direct) / std::max(median(caller), 1e-6));
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
