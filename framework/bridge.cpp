// The page's own scheme (files from the embedded store) and the command bridge's
// scheme (commands and facility operations). Both handlers run on the main loop.
#include "bridge_rules.hpp"
#include "internal.hpp"

#include <atomic>
#include <cstdio>
#include <exception>
#include <utility>
#include <variant>

namespace fw::detail {

namespace {

// What a scheme response's bytes belong to: the body itself and whatever was to
// be kept until the web view lets go of it.
struct HeldBody {
  // body holds the bytes the stream reads; held is kept alive only as long as the bytes are.
  std::variant<std::string, std::vector<std::uint8_t>> body;
  std::shared_ptr<void> held;
};

// The GBytes free function: deleting the owner releases both the body and whatever held keeps.
void free_held_body(gpointer data) { delete static_cast<HeldBody*>(data); }

// Finishes a scheme request with a status, a content type and a body. The
// content type goes into the headers as well, since fetch() does not see the
// one given to the response alone. The body is not copied: the stream reads it
// where it is, and it goes (with `held`) when the web view drops the stream.
void finish_request(WebKitURISchemeRequest* request, unsigned status, const std::string& content_type,
                    std::variant<std::string, std::vector<std::uint8_t>> body, bool cors,
                    std::shared_ptr<void> held = nullptr, std::uint64_t delivery = 0) {
  // The owner is on the heap and its body is never moved again, so the view taken next stays valid
  // until GBytes frees the owner.
  auto* owner = new HeldBody{std::move(body), std::move(held)};
  const std::string_view data = std::visit(
      [](const auto& b) { return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()); }, owner->body);
  GBytes* bytes = g_bytes_new_with_free_func(data.data(), data.size(), free_held_body, owner);
  const gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  // Only bridge answers carry CORS headers, limited to the page's origin and to POST; no-store
  // keeps command results out of any cache.
  if (cors) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(bridge::kPageOrigin).c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
  }
  // The delivery id is exposed so the page script can read the header and later confirm receipt,
  // which releases what the answer holds.
  if (delivery != 0) {
    const std::string name(bridge::kDeliveryHeader);
    soup_message_headers_append(headers, name.c_str(), std::to_string(delivery).c_str());
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", name.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Bridge answers always carry the CORS headers.
void finish_answer(WebKitURISchemeRequest* request, bridge::Answer answer, std::uint64_t delivery = 0) {
  finish_request(request, answer.status, answer.content_type, std::move(answer.body), true, std::move(answer.held),
                 delivery);
}

// One bridge request. Answers are carried to the main loop, where the scheme
// request is finished; the first answer wins. A request dropped unanswered is
// rejected, so the page's promise always settles.
class SchemeInvoke : public Invoke {
 public:
  // Takes its own reference on the request, which the main-loop task drops after finishing it.
  // page_ records which page asked, so a kept answer is tied to that page.
  SchemeInvoke(AppCore& core, WebKitURISchemeRequest* request, std::string name, nlohmann::json args,
               std::string label)
      : core_(&core),
        alive_(core.alive()),
        page_(core.deliveries().page()),
        request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        name_(std::move(name)),
        args_(std::move(args)),
        label_(std::move(label)) {}

  // An invoke dropped without an answer still rejects, so the page's promise always settles.
  ~SchemeInvoke() override {
    if (!answered_.exchange(true)) {
      send(bridge::reject_text("command " + name_ + " ended without an answer"));
    }
  }

  const std::string& name() const override { return name_; }
  const nlohmann::json& args() const override { return args_; }
  const std::string& window_label() const override { return label_; }

  void resolve(const nlohmann::json& value) override { answer(bridge::reply_json_text(bridge::to_json_text(value))); }
  void resolve_json_text(std::string json_text) override { answer(bridge::reply_json_text(std::move(json_text))); }
  void resolve_bytes(std::vector<std::uint8_t> bytes) override { answer(bridge::reply_bytes(std::move(bytes))); }
  void reject(const nlohmann::json& value) override { answer(bridge::reject_json_text(bridge::to_json_text(value))); }
  void reject_text(const std::string& text) override { answer(bridge::reject_text(text)); }
  void keep_until_delivered(std::shared_ptr<void> held) override { held_ = std::move(held); }

  bool answered() const { return answered_.load(); }

 private:
  // The atomic exchange lets only the first answer through, even when answers race from several
  // threads.
  void answer(bridge::Answer a) {
    if (answered_.exchange(true)) return;
    send(std::move(a));
  }
  void send(bridge::Answer a) {
    // request_ is taken and cleared, so the request can be finished at most once.
    WebKitURISchemeRequest* request = request_;
    request_ = nullptr;
    if (!request) return;
    a.held = std::move(held_);
    auto shared = std::make_shared<bridge::Answer>(std::move(a));
    post_to_main(
        [request, shared, core = core_, alive = alive_, page = page_]() mutable {
          // What the answer holds stays until the page confirms it has the
          // body; with no page to confirm it, it goes with the body.
          std::uint64_t delivery = 0;
          // held is kept for delivery only while the core is alive; otherwise it goes with the
          // body when the web view drops the stream.
          if (shared->held && !alive.expired()) delivery = core->deliveries().keep(std::move(shared->held), page);
          finish_answer(request, std::move(*shared), delivery);
          g_object_unref(request);
        },
        true);
  }

  AppCore* core_;
  std::weak_ptr<bool> alive_;
  std::uint64_t page_;  // the page that asked
  WebKitURISchemeRequest* request_;
  std::string name_;
  nlohmann::json args_;
  std::string label_;
  std::shared_ptr<void> held_;
  std::atomic<bool> answered_{false};
};

// Reads in 64 KiB chunks until end of stream. An error ends reading with what was read so far; no
// body gives an empty string.
std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return body;
  char buffer[64 * 1024];
  while (true) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, &error);
    if (n <= 0) {
      g_clear_error(&error);
      break;
    }
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

std::optional<std::string> request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// True only when a main window with a web view exists and the request came from that very view.
bool from_main_view(AppCore& core, WebKitURISchemeRequest* request) {
  return core.window() && core.window()->web_view() &&
         webkit_uri_scheme_request_get_web_view(request) == core.window()->web_view();
}

void on_page_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string own = std::string(bridge::kPageOrigin) + "/";
  // Requests from other views, or for addresses outside the page's origin, get a 404.
  if (!from_main_view(core, request) || !uri || std::string_view(uri).substr(0, own.size()) != own) {
    finish_request(request, 404, "text/plain; charset=utf-8", "not found", false);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<AssetStore::Served> served;
  try {
    // A throwing asset store is printed and answered with 404, as a missing file is.
    served = core.context().assets.serve(path ? path : "/");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "serving %s failed: %s\n", uri, e.what());
  }
  if (!served) {
    finish_request(request, 404, "text/plain; charset=utf-8", "not found", false);
    return;
  }
  finish_request(request, 200, served->content_type, std::move(served->bytes), false);
}

void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& core = *static_cast<AppCore*>(data);
  bridge::RequestFacts facts;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A request without a method counts as GET, which accept_request later refuses.
  facts.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  facts.uri = uri ? uri : "";
  facts.origin = request_header(request, "Origin");
  facts.from_main_view = from_main_view(core, request);

  if (facts.method == "OPTIONS") {
    // A preflight of the page: it learns what may be sent; nothing runs.
    const bool own = facts.from_main_view && facts.origin && *facts.origin == bridge::kPageOrigin;
    finish_request(request, own ? 204 : 403, "text/plain; charset=utf-8", "", own);
    return;
  }
  // The body is read only after the preflight case, since a preflight carries none.
  facts.body = read_body(request);
  auto accepted = bridge::accept_request(facts, core.ipc_key());
  if (auto* refusal = std::get_if<std::string>(&accepted)) {
    finish_answer(request, bridge::reject_text(*refusal));
    return;
  }
  auto& routed = std::get<bridge::Routed>(accepted);
  // A delivery confirmation from the page is handled here and never routed as a command.
  if (auto delivered = bridge::delivered_answer(routed)) {
    core.deliveries().confirm(*delivered);
    finish_answer(request, bridge::reply_json_text("null"));
    return;
  }
  // The window label falls back to "main" when no window exists.
  auto invoke = std::make_shared<SchemeInvoke>(core, request, std::move(routed.command), std::move(routed.args),
                                               core.window() ? core.window()->label() : std::string("main"));
  core.route(invoke);
}

}  // namespace

void register_schemes(AppCore& core, WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, std::string(bridge::kPageScheme).c_str(), on_page_request, &core,
                                         nullptr);
  webkit_web_context_register_uri_scheme(context, std::string(bridge::kIpcScheme).c_str(), on_ipc_request, &core,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Both schemes are marked secure and CORS-enabled, so the page may fetch from the bridge's
  // scheme across origins.
  for (std::string_view scheme : {bridge::kPageScheme, bridge::kIpcScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
}

// A name with a dot is a facility operation, which must pass the permission table and exist in the
// facility table. Any other name goes to the user's handler, whose false return means an unknown
// command. Exceptions become rejections; since the first answer wins, a rejection after an answer
// is dropped.
void AppCore::route(const InvokePtr& invoke) {
  const std::string& name = invoke->name();
  try {
    if (name.find('.') != std::string::npos) {
      // A facility operation: the permission table decides before anything runs.
      if (!context_.permissions.allows(name, invoke->window_label(), true)) {
        invoke->reject_text(name + " not allowed");
        return;
      }
      auto it = facilities_.find(name);
      if (it == facilities_.end()) {
        invoke->reject_text(name + " is not available");
        return;
      }
      it->second(*this, invoke);
      return;
    }
    if (!invoke_handler_ || !invoke_handler_(*this, invoke)) invoke->reject_text("unknown command: " + name);
  } catch (const std::exception& e) {
    invoke->reject_text(name + " failed: " + e.what());
  } catch (...) {
    invoke->reject_text(name + " failed");
  }
}

}  // namespace fw::detail
