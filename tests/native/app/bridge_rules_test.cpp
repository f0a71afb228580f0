/*
 * Exercises the bridge's rules. accept_request either routes a keyed POST from the main view's own
 * page to a command with JSON arguments, or refuses it with a text that names the reason. The file
 * also covers the answer builders with their status and content type, the bridge's delivery
 * confirmation, event-name checks and the delivery script, dropped URI lists becoming paths, emit
 * targets and key generation. The helpers good and keyed build a request that passes every check,
 * so each refusal case breaks a single fact.
 */
#include "framework/bridge_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace fw::bridge {
namespace {

using nlohmann::json;

// A 32-digit lowercase hex key, the same shape that random_key is expected to produce.
constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// Starts from a request that passes every check: POST, the page's own origin, from the main view,
// with the given URI and body.
RequestFacts good(std::string uri, std::string body = "{}") {
  RequestFacts f;
  f.method = "POST";
  f.uri = std::move(uri);
  f.origin = std::string(kPageOrigin);
  f.from_main_view = true;
  f.body = std::move(body);
  return f;
}

std::string keyed(const std::string& command) { return "ipc://localhost/" + command + "?key=" + kKey; }

// The command is the percent-decoded path, so "a%20b%2Fc" becomes "a b/c". The key may sit among
// other query parameters, a fragment is dropped, and an empty body counts as an empty object.
TEST(BridgeRequest, AcceptsTheOwnPageAndDecodesTheCommand) {
  struct Case {
    const char* name;
    std::string uri, body;
    std::string command;
    json args;
  };
  const Case cases[] = {
      {"plain", keyed("is_dir"), R"({"path":"/tmp"})", "is_dir", {{"path", "/tmp"}}},
      {"facility name", keyed("event.listen"), R"({"event":"e","handler":3})", "event.listen",
       {{"event", "e"}, {"handler", 3}}},
      {"escaped name", keyed("a%20b%2Fc"), "{}", "a b/c", json::object()},
      {"empty body is an empty object", keyed("take_pending_open_files"), "", "take_pending_open_files",
       json::object()},
      {"key among other parameters", "ipc://localhost/x?v=1&key=" + std::string(kKey) + "&z", "{}", "x",
       json::object()},
      {"fragment ignored", keyed("x") + "#frag", "{}", "x", json::object()},
  };
  for (const auto& c : cases) {
    auto result = accept_request(good(c.uri, c.body), kKey);
    // The streamed message is evaluated only when the assertion fails, so std::get of the string
    // runs only when the result really is a refusal text.
    ASSERT_TRUE(std::holds_alternative<Routed>(result)) << c.name << ": " << std::get<std::string>(result);
    EXPECT_EQ(std::get<Routed>(result).command, c.command) << c.name;
    EXPECT_EQ(std::get<Routed>(result).args, c.args) << c.name;
  }
}

// Each refusal only has to contain a characteristic phrase, so its wording can change freely.
// Because each case breaks one rule, the order in which accept_request checks them is not pinned.
TEST(BridgeRequest, RefusesEverythingElseWithAPlainText) {
  struct Case {
    const char* name;
    RequestFacts facts;
    const char* expected_words;
  };
  auto other_view = good(keyed("x"));
  other_view.from_main_view = false;
  auto foreign = good(keyed("x"));
  foreign.origin = "http://127.0.0.1:8000";
  auto no_origin = good(keyed("x"));
  no_origin.origin.reset();
  auto null_origin = good(keyed("x"));
  // The literal origin text "null" is refused just like a missing origin.
  null_origin.origin = "null";
  auto get = good(keyed("x"));
  get.method = "GET";
  const Case cases[] = {
      {"another web view", other_view, "main window"},
      {"a foreign origin", foreign, "origin"},
      {"no origin", no_origin, "origin"},
      {"an opaque origin (sandboxed frame)", null_origin, "origin"},
      {"no key (a frame's own fetch)", good("ipc://localhost/x"), "key"},
      {"a wrong key", good("ipc://localhost/x?key=00000000000000000000000000000000"), "key"},
      {"a key one digit short", good("ipc://localhost/x?key=0123456789abcdef0123456789abcde"), "key"},
      {"another host", good("ipc://evil/x?key=" + std::string(kKey)), "malformed"},
      {"not POST", get, "POST"},
      {"empty command", good(keyed("")), "command name"},
      {"malformed escape", good(keyed("a%2")), "command name"},
      {"NUL in the name", good(keyed("a%00b")), "command name"},
      {"arguments not JSON", good(keyed("echo"), "{oops"), "invalid JSON"},
      {"arguments an array", good(keyed("echo"), "[1,2]"), "must be a JSON object"},
      {"arguments a string", good(keyed("echo"), "\"x\""), "must be a JSON object"},
      {"arguments null", good(keyed("echo"), "null"), "must be a JSON object"},
  };
  for (const auto& c : cases) {
    auto result = accept_request(c.facts, kKey);
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
    // A match anywhere in the text is enough; the full text is printed on failure.
    EXPECT_NE(std::get<std::string>(result).find(c.expected_words), std::string::npos)
        << c.name << ": " << std::get<std::string>(result);
  }
  // A bridge that has no key yet admits nothing, even a request with an empty key.
  EXPECT_TRUE(std::holds_alternative<std::string>(accept_request(good("ipc://localhost/x?key="), "")));
}

// delivered_answer gives nullopt for any command other than __answer_delivered. For that command
// it gives the id, or 0 when the id is missing, negative or a string.
TEST(BridgeDelivery, OnlyTheBridgesOwnConfirmationIsOne) {
  const struct {
    Routed request;
    std::optional<std::uint64_t> id;
  } cases[] = {
      {{"__answer_delivered", json{{"id", 7}}}, 7},
      {{"__answer_delivered", json{{"id", "7"}}}, 0},  // names no answer
      {{"__answer_delivered", json{{"id", -1}}}, 0},
      {{"__answer_delivered", json::object()}, 0},
      {{"read_markdown_file", json{{"id", 7}}}, std::nullopt},
  };
  // The arguments' dump identifies the failing row, since the cases have no names.
  for (const auto& c : cases) EXPECT_EQ(delivered_answer(c.request), c.id) << c.request.args.dump();
}

// Replies are status 200 and rejections 400. JSON and text are told apart by content type, and
// bytes use application/octet-stream. The bytes case starts with a zero byte, so its expected body
// is built with an explicit length of 3.
TEST(BridgeAnswer, StatusAndContentTypeTellTheKindsApart) {
  struct Case {
    const char* name;
    Answer answer;
    unsigned status;
    std::string type, body;
  };
  const Case cases[] = {
      {"json reply", reply_json_text("null"), 200, "application/json", "null"},
      {"bytes reply", reply_bytes({0, 255, 10}), 200, "application/octet-stream", std::string("\0\xff\n", 3)},
      {"json rejection", reject_json_text(R"({"code":"x"})"), 400, "application/json", R"({"code":"x"})"},
      {"text rejection", reject_text("unknown command: y"), 400, "text/plain; charset=utf-8", "unknown command: y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.answer.status, c.status) << c.name;
    EXPECT_EQ(c.answer.content_type, c.type) << c.name;
    EXPECT_EQ(c.answer.body_bytes(), c.body) << c.name;
  }
  // Bytes that are not UTF-8 cross as escaped lone surrogates instead of
  // failing the answer, so the page can send them back unchanged.
  EXPECT_EQ(to_json_text(json("a\xff" "b")), R"("a\udcffb")");
}

// Event names may use ASCII letters, digits and "-", "/", "_" and ":". Empty names, spaces,
// quotes, dots and non-ASCII are refused. The script passes the id twice and the quoted event name
// to __deliver, inserts the payload text unchanged, and writes null when the payload is empty.
TEST(BridgeEvents, NamesAndDeliveryScript) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case names[] = {{"open-file-signal", true}, {"window:file-drop", true}, {"a/b_c:D-9", true},
                        {"", false},           {"a b", false},          {"x\");alert(1);//", false},
                        {"中文", false},       {"a.b", false}};
  for (const auto& c : names) EXPECT_EQ(valid_event_name(c.name), c.valid) << c.name;

  const std::string script = deliver_script(42, "file-changed", R"({"path":"/a</script>"})");
  EXPECT_NE(script.find("__deliver(42,{event:\"file-changed\",id:42,payload:{\"path\":\"/a</script>\"}})"),
            std::string::npos)
      << script;
  EXPECT_NE(deliver_script(7, "e", "").find("payload:null"), std::string::npos);
}

// Only file URIs with an empty host become paths, percent-decoded to raw bytes: %C3%A9 becomes two
// bytes. Comment lines starting with #, empty lines, other schemes and remote hosts are dropped,
// and the remaining paths keep their order.
TEST(BridgeDrop, UriListsBecomeLocalPathsInOrder) {
  const auto paths = uri_list_to_paths({"file:///tmp/a.md", "# a comment line", "file:///tmp/My%20Notes/b%C3%A9.md",
                                        "http://example.com/x.md", "", "file://remotehost/c.md", "file:///d"});
  const std::vector<std::string> expected = {"/tmp/a.md", "/tmp/My Notes/b\xC3\xA9.md", "/d"};
  EXPECT_EQ(paths, expected);
}

// A target is either a bare label string or an object that carries a label. An object of kind Any
// with no label, or a number, gives nullopt.
TEST(BridgeEvents, EmitTargets) {
  EXPECT_EQ(emit_target_label(json("main")), "main");
  EXPECT_EQ(emit_target_label(json{{"kind", "WebviewWindow"}, {"label", "main"}}), "main");
  EXPECT_EQ(emit_target_label(json{{"kind", "Any"}}), std::nullopt);
  EXPECT_EQ(emit_target_label(json(3)), std::nullopt);
}

// Two calls in a row must differ, which catches a fixed key; this cannot prove the key is random.
TEST(BridgeKey, FreshHexKeysEachTime) {
  const std::string a = random_key(), b = random_key();
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace fw::bridge
