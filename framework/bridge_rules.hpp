// The toolkit-free rules of the command bridge: which requests are accepted,
// how answers are written on the wire, how events reach the page and how dropped
// URI lists become paths. The GTK/WebKit side only moves bytes in and out.
//
// Wire protocol (page -> native):
//   POST ipc://localhost/<command, percent-encoded>?key=<per-launch key>
//   Origin: tovrin://localhost
//   body: the argument object as JSON text (empty body = {})
// Answers (native -> page):
//   200 application/json          a JSON reply
//   200 application/octet-stream  raw bytes (the page gets an ArrayBuffer)
//   400 application/json          a JSON rejection value
//   400 text/plain                a plain-text rejection
// Strings of both ways carry bytes that are not UTF-8 (file names) as lone
// surrogates, and such bytes only (fwcore/json_text.hpp).
// An answer whose command keeps something until the page has it carries the
// header X-Tovrin-Delivery: ID; once the page has read the whole body, its
// bridge script confirms with POST ipc://localhost/__answer_delivered, body
// {"id": ID}, which the bridge takes itself (fwcore/deliveries.hpp).
#pragma once

#include <fwcore/events.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace fw::bridge {

inline constexpr std::string_view kPageScheme = "tovrin";
inline constexpr std::string_view kIpcScheme = "ipc";
inline constexpr std::string_view kPageOrigin = "tovrin://localhost";
inline constexpr std::string_view kDeliveryHeader = "X-Tovrin-Delivery";
inline constexpr std::string_view kDeliveredCommand = "__answer_delivered";

// What the web view tells about one request of the IPC scheme.
struct RequestFacts {
  std::string method;                 // "POST", "OPTIONS", ...
  std::string uri;                    // the whole URI, query included
  std::optional<std::string> origin;  // the Origin header
  bool from_main_view = false;        // sent by the main window's web view
  std::string body;
};

struct Routed {
  std::string command;
  nlohmann::json args;  // always an object
};

// A request the bridge accepts (command name and argument object), or the
// plain-text reason it is refused.
std::variant<Routed, std::string> accept_request(const RequestFacts& facts, std::string_view key);

// The answer a request confirms the page has received, when it is such a
// confirmation (see kDeliveredCommand).
std::optional<std::uint64_t> delivered_answer(const Routed& request);

// One answer on the wire. A raw-bytes reply keeps the buffer it was given, so
// a large file's bytes are never copied on their way to the page.
struct Answer {
  unsigned status = 200;
  std::string content_type;
  std::variant<std::string, std::vector<std::uint8_t>> body;
  // Kept until the web view has let go of the body (see Invoke::keep_until_delivered).
  std::shared_ptr<void> held;

  std::string_view body_bytes() const;
};

Answer reply_json_text(std::string json_text);
Answer reply_bytes(std::vector<std::uint8_t> bytes);
Answer reject_json_text(std::string json_text);
Answer reject_text(std::string_view text);

using core::to_json_text;
using core::valid_event_name;

// The script that hands one event to the page's callback `handler_id`.
std::string deliver_script(std::int64_t handler_id, std::string_view event, std::string_view payload_json);

// The local absolute paths named by a text/uri-list, in order; entries that are
// no local file URI are left out.
std::vector<std::string> uri_list_to_paths(const std::vector<std::string>& uris);

// A fresh random key of 32 hexadecimal digits.
std::string random_key();

using core::emit_target_label;

}  // namespace fw::bridge
