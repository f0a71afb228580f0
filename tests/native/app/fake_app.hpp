// A stand-in for the framework's application handle, recording what commands
// and run events do to it.
#pragma once

#include <fw/app.hpp>
#include <fwcore/json_text.hpp>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tovrin::testing {

class FakeWindow : public fw::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  void set_opacity(double alpha) override {
    if (!failure.empty()) throw fw::Error(failure);
    opacity_ = alpha;
    ++set_calls;
  }
  double opacity() const override { return opacity_; }
  std::string failure;  // thrown by set_opacity when not empty
  int set_calls = 0;

 private:
  std::string label_;
  double opacity_ = 1.0;
};

class FakeApp : public fw::AppHandle {
 public:
  fw::Window* get_window(const std::string& label) override {
    for (auto& w : windows) if (w->label() == label) return w.get();
    return nullptr;
  }
  bool emit(const std::string& event, const nlohmann::json& payload) override {
    emitted.emplace_back(event, payload);
    return true;
  }
  // Tasks run at once, so tests see their answers synchronously.
  void spawn(std::function<void()> task) override {
    ++spawned;
    task();
  }
  void spawn_in_lane(const std::string& lane, std::function<void()> task) override {
    lanes.push_back(lane);
    task();
  }
  void run_on_main(std::function<void()> task) override { task(); }
  fw::StateRegistry& states() override { return registry; }
  void exit(int) override {}

  std::vector<std::unique_ptr<FakeWindow>> windows;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  fw::StateRegistry registry;
  int spawned = 0;
  std::vector<std::string> lanes;  // the lane of each task given to spawn_in_lane
};

// A bridge request that records its one answer.
class FakeInvoke : public fw::Invoke {
 public:
  FakeInvoke(std::string name, nlohmann::json args) : name_(std::move(name)), args_(std::move(args)) {}
  const std::string& name() const override { return name_; }
  const nlohmann::json& args() const override { return args_; }
  const std::string& window_label() const override { return label_; }
  // JSON answers are kept both as values and as the text the page receives.
  void resolve(const nlohmann::json& value) override {
    record("resolve", value);
    text = fw::core::to_json_text(value);
  }
  void resolve_json_text(std::string json_text) override {
    record("resolve", std::get<nlohmann::json>(fw::core::parse_json_text(json_text)));
    text = std::move(json_text);
  }
  void resolve_bytes(std::vector<std::uint8_t> bytes) override {
    record("bytes", nullptr);
    this->bytes = std::move(bytes);
  }
  void reject(const nlohmann::json& value) override { record("reject", value); }
  void reject_text(const std::string& text) override { record("reject_text", text); }

  int answers = 0;
  std::string kind;  // "resolve", "bytes", "reject", "reject_text"
  nlohmann::json value;
  std::string text;  // a JSON reply as the page receives it
  std::vector<std::uint8_t> bytes;

 private:
  void record(const char* k, nlohmann::json v) {
    ++answers;
    kind = k;
    value = std::move(v);
  }
  std::string name_;
  nlohmann::json args_;
  std::string label_ = "main";
};

}  // namespace tovrin::testing
