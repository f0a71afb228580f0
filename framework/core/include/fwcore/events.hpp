// Events between the framework and the page, without a toolkit: the page's
// listener table and the checked arguments of the event operations
// (event.listen, event.unlisten, event.emit, event.emit_to).
#pragma once

#include <fwcore/json_text.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace fw::core {

// Event names are made of letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

// The target of "event.emit_to": a window label as a text, or an object whose
// "label" is one. Nothing when the value names no window.
std::optional<std::string> emit_target_label(const nlohmann::json& target);

// For each event, the ids of the page's callbacks that receive it.
class Listeners {
 public:
  void listen(const std::string& event, std::int64_t handler);
  void unlisten(const std::string& event, std::int64_t handler);
  // A new document has none of the old one's callbacks.
  void clear() { table_.clear(); }
  // The callbacks of `event`, in id order.
  std::vector<std::int64_t> of(const std::string& event) const;

 private:
  std::map<std::string, std::set<std::int64_t>> table_;
};

// The arguments of one event operation, checked.
struct EventCall {
  std::string event;
  std::int64_t id = 0;       // event.listen: "handler"; event.unlisten: "eventId"
  nlohmann::json payload;    // event.emit, event.emit_to: "payload", null when absent
  std::string target;        // event.emit_to: the window label "target" names
  bool operator==(const EventCall&) const = default;
};

// The checked arguments of `operation` ("event.listen", "event.unlisten",
// "event.emit" or "event.emit_to"), or the text the page's call is refused with.
std::variant<EventCall, std::string> event_call(const std::string& operation, const nlohmann::json& args);

}  // namespace fw::core
