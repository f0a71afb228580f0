/*
 * Checks event names and the page's event arguments, and keeps the page's listener table, which
 * maps each event name to an ordered set of callback ids. event_call reads the argument object in
 * a fixed order. It takes the name first. For listen and unlisten it then takes an integer id; for
 * the other operations it takes an optional payload and, for event.emit_to, a target label found
 * through emit_target_label.
 */
#include <fwcore/events.hpp>

namespace fw::core {

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::optional<std::string> emit_target_label(const nlohmann::json& target) {
  if (target.is_string()) return target.get<std::string>();
  if (target.is_object()) {
    auto it = target.find("label");
    if (it != target.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

// A repeated listen is absorbed by the set, so a handler registered twice for one event is still
// listed once.
void Listeners::listen(const std::string& event, std::int64_t handler) { table_[event].insert(handler); }

void Listeners::unlisten(const std::string& event, std::int64_t handler) {
  if (auto it = table_.find(event); it != table_.end()) {
    it->second.erase(handler);
    // Emptied sets are erased, so the map holds only events that still have callbacks, and of()
    // returns an empty list for the rest.
    if (it->second.empty()) table_.erase(it);
  }
}

std::vector<std::int64_t> Listeners::of(const std::string& event) const {
  auto it = table_.find(event);
  if (it == table_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

namespace {

std::optional<std::int64_t> integer_arg(const nlohmann::json& args, const char* key) {
  auto it = args.find(key);
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

std::variant<EventCall, std::string> event_call(const std::string& operation, const nlohmann::json& args) {
  // A non-object argument gets the same refusal as a missing event name, so the page sees one
  // message for both.
  if (!args.is_object()) return operation + ": missing text argument event";
  EventCall call;
  auto event = args.find("event");
  if (event == args.end() || !event->is_string()) return operation + ": missing text argument event";
  call.event = event->get<std::string>();
  if (!valid_event_name(call.event)) return operation + ": invalid event name \"" + call.event + "\"";

  if (operation == "event.listen" || operation == "event.unlisten") {
    // Listen takes its id from "handler" and unlisten from "eventId"; e.g.
    // {"event":"a","eventId":7} gives id 7 for event.unlisten.
    const char* key = operation == "event.listen" ? "handler" : "eventId";
    auto id = integer_arg(args, key);
    if (!id) return operation + ": missing integer argument " + key;
    call.id = *id;
    return call;
  }
  if (auto payload = args.find("payload"); payload != args.end()) call.payload = *payload;
  if (operation == "event.emit_to") {
    auto target = args.find("target");
    // A target that is neither a string nor an object with a string "label" gives nothing, and the
    // call is refused; event.emit never reads a target.
    auto label = target == args.end() ? std::nullopt : emit_target_label(*target);
    if (!label) return operation + ": missing argument target";
    call.target = *label;
  }
  return call;
}

}  // namespace fw::core
