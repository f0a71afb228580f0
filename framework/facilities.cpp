// The framework's own facility operations: the page's event listeners and
// events (event.*) and moving and maximising the window (window.*).
#include "internal.hpp"

#include <fwcore/events.hpp>

#include <variant>

namespace fw::detail {

namespace {

// Checks the arguments of an event operation; a refusal answers the call.
std::optional<core::EventCall> checked(const InvokePtr& invoke) {
  auto call = core::event_call(invoke->name(), invoke->args());
  if (auto* refusal = std::get_if<std::string>(&call)) {
    invoke->reject_text(*refusal);
    return std::nullopt;
  }
  return std::get<core::EventCall>(std::move(call));
}

}  // namespace

std::unordered_map<std::string, FacilityHandler> core_facilities() {
  std::unordered_map<std::string, FacilityHandler> f;
  f["event.listen"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto call = checked(invoke);
    if (!call) return;
    core_of(app)->listeners().listen(call->event, call->id);
    invoke->resolve(call->id);
  };
  f["event.unlisten"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto call = checked(invoke);
    if (!call) return;
    core_of(app)->listeners().unlisten(call->event, call->id);
    invoke->resolve(nullptr);
  };
  f["event.emit"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto call = checked(invoke);
    if (!call) return;
    app.emit(call->event, call->payload);
    invoke->resolve(nullptr);
  };
  f["event.emit_to"] = [](AppHandle& app, const InvokePtr& invoke) {
    auto call = checked(invoke);
    if (!call) return;
    if (app.get_window(call->target)) app.emit(call->event, call->payload);
    invoke->resolve(nullptr);
  };
  f["window.start_dragging"] = [](AppHandle& app, const InvokePtr& invoke) {
    MainWindow* window = core_of(app)->window();
    if (!window) return invoke->reject_text("window.start_dragging: there is no window");
    window->start_dragging();
    invoke->resolve(nullptr);
  };
  f["window.internal_toggle_maximize"] = [](AppHandle& app, const InvokePtr& invoke) {
    MainWindow* window = core_of(app)->window();
    if (!window) return invoke->reject_text("window.internal_toggle_maximize: there is no window");
    window->toggle_maximize();
    invoke->resolve(nullptr);
  };
  // The page's answer to a close request: "close", "keep", or "asking" (it
  // asks the user and answers again, with no time limit, when they have).
  f["window.answer_close"] = [](AppHandle& app, const InvokePtr& invoke) {
    static const std::unordered_map<std::string, MainWindow::CloseAnswer> answers = {
        {"close", MainWindow::CloseAnswer::Close},
        {"keep", MainWindow::CloseAnswer::Keep},
        {"asking", MainWindow::CloseAnswer::Asking},
    };
    const auto& args = invoke->args();
    const auto* answer = args.is_object() && args.contains("answer") ? args["answer"].get_ptr<const std::string*>() : nullptr;
    const auto it = answer ? answers.find(*answer) : answers.end();
    if (it == answers.end()) return invoke->reject_text("window.answer_close: answer must be close, keep or asking");
    MainWindow* window = core_of(app)->window();
    if (!window) return invoke->reject_text("window.answer_close: there is no window");
    invoke->resolve(nullptr);
    window->answer_close(it->second);
  };
  return f;
}

}  // namespace fw::detail
