/*
 * Holds the command bridge's rules, free of GTK objects. accept_request checks a request's view,
 * origin, address, key, method and body, in that order, and yields either a routed command or a
 * refusal text. The answer builders fix status and content type. deliver_script, uri_list_to_paths
 * and random_key serve event delivery, dropped file lists and the per-run key.
 */
#include "bridge_rules.hpp"

#include <fw/localfile.hpp>

#include <glib.h>

#include <random>

namespace fw::bridge {

namespace {

// Strict percent decoding: a malformed escape or a NUL byte gives nothing.
std::optional<std::string> decode_component(std::string_view text) {
  auto decoded = localfile::percent_decode(text);
  if (decoded && decoded->find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

// The first pair with the name wins; a pair without '=' is skipped. For example, "a=1&key=ab%20c"
// gives "ab c".
std::optional<std::string> query_value(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return decode_component(pair.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// Compares without stopping at the first difference, so the time taken tells
// nothing about how much of a guessed key was right.
bool same_key(std::string_view a, std::string_view b) {
  // Only a length difference returns early, and a length tells nothing about the key's characters.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

std::variant<Routed, std::string> accept_request(const RequestFacts& facts, std::string_view key) {
  if (!facts.from_main_view) return std::string("the command bridge is open only to the main window's page");
  if (!facts.origin || *facts.origin != kPageOrigin) {
    return std::string("the command bridge refuses requests from origin ") +
           (facts.origin ? "\"" + *facts.origin + "\"" : std::string("(none)"));
  }
  const std::string prefix = std::string(kIpcScheme) + "://localhost/";
  std::string_view uri = facts.uri;
  // Anything not under the bridge scheme's localhost root is refused.
  if (uri.substr(0, prefix.size()) != prefix) return std::string("malformed command address");
  uri.remove_prefix(prefix.size());
  // The fragment is cut before the query is split, so "x?key=k#f" gives the key "k".
  if (const auto hash = uri.find('#'); hash != std::string_view::npos) uri = uri.substr(0, hash);
  std::string_view query;
  if (const auto q = uri.find('?'); q != std::string_view::npos) {
    query = uri.substr(q + 1);
    uri = uri.substr(0, q);
  }
  const auto given_key = query_value(query, "key");
  // An empty expected key refuses everything, so an unset key never matches an empty one.
  if (!given_key || key.empty() || !same_key(*given_key, key)) {
    return std::string("the command bridge refuses a request without the page's key");
  }
  if (facts.method != "POST") return std::string("the command bridge accepts only POST requests");
  // The path is percent-decoded, so "my%20cmd" names the command "my cmd".
  auto command = decode_component(uri);
  if (!command || command->empty()) return std::string("malformed command name");

  nlohmann::json args = nlohmann::json::object();
  // An empty body means no arguments: an empty object.
  if (!facts.body.empty()) {
    auto parsed = core::parse_json_text(facts.body);
    if (auto* why = std::get_if<std::string>(&parsed)) return "invalid JSON arguments for command " + *command + ": " + *why;
    args = std::move(std::get<nlohmann::json>(parsed));
  }
  if (!args.is_object()) return "the arguments of command " + *command + " must be a JSON object";
  return Routed{std::move(*command), std::move(args)};
}

// Not a confirmation: nullopt. A confirmation with a missing, fractional or negative id gives 0
// rather than nothing.
std::optional<std::uint64_t> delivered_answer(const Routed& request) {
  if (request.command != kDeliveredCommand) return std::nullopt;
  const auto id = request.args.find("id");
  // Anything but a whole number from 0 up names no answer.
  if (id == request.args.end() || !id->is_number_integer()) return std::uint64_t{0};
  if (!id->is_number_unsigned() && id->get<std::int64_t>() < 0) return std::uint64_t{0};
  return id->get<std::uint64_t>();
}

Answer reply_json_text(std::string json_text) { return {200, "application/json", std::move(json_text)}; }

Answer reply_bytes(std::vector<std::uint8_t> bytes) { return {200, "application/octet-stream", std::move(bytes)}; }

std::string_view Answer::body_bytes() const {
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&body)) {
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
  }
  return std::get<std::string>(body);
}

Answer reject_json_text(std::string json_text) { return {400, "application/json", std::move(json_text)}; }

Answer reject_text(std::string_view text) { return {400, "text/plain; charset=utf-8", std::string(text)}; }

std::string deliver_script(std::int64_t handler_id, std::string_view event, std::string_view payload_json) {
  // The event name is checked before it gets here, but it is still written as
  // a JSON string so no text can end the literal.
  std::string script = "(function(){var i=window.__TOVRIN_INTERNALS__;if(i&&i.__deliver)i.__deliver(";
  // The handler id appears twice: as __deliver's first argument and as the id inside the event
  // object.
  script += std::to_string(handler_id);
  script += ",{event:";
  script += to_json_text(std::string(event));
  script += ",id:";
  script += std::to_string(handler_id);
  script += ",payload:";
  // An empty payload is sent as null, so the script still parses.
  script += payload_json.empty() ? std::string_view("null") : payload_json;
  script += "});})();";
  return script;
}

std::vector<std::string> uri_list_to_paths(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const auto& uri : uris) {
    if (uri.empty() || uri[0] == '#') continue;  // comment lines of a text/uri-list
    GError* error = nullptr;
    gchar* host = nullptr;
    // Lines that are not file URIs fail here and give no path.
    gchar* path = g_filename_from_uri(uri.c_str(), &host, &error);
    // A file URI naming another machine is not a file of this one.
    const bool local = !host || g_ascii_strcasecmp(host, "localhost") == 0;
    if (path && local) paths.emplace_back(path);
    g_free(path);
    g_free(host);
    g_clear_error(&error);
  }
  return paths;
}

// Four random 32-bit words, eight hex digits each, make a 32-character key. Digits go low nibble
// first, so 0x00001234 is written "43210000".
std::string random_key() {
  std::random_device device;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (int i = 0; i < 4; ++i) {
    std::uint32_t word = device();
    for (int j = 0; j < 8; ++j) {
      key.push_back(kHex[word & 0xf]);
      word >>= 4;
    }
  }
  return key;
}

}  // namespace fw::bridge
