/*
 * Checks how the URLs of an "opened" run event become queued paths for the page. url_to_open_path
 * turns one URL into raw path bytes, or nothing when it must be refused. open_path_to_text gives
 * the JSON form the page gets, and parsing that text must yield the same bytes. The
 * OpenedDocuments fixture registers a PendingOpenFiles state with a FakeApp, sends events through
 * on_run_event, drains the queue with take_pending_open_files and looks at what the app emitted.
 */
#include "src/commands/pending_open_files.hpp"
#include "src/lib/run_events.hpp"
#include "tests/native/app/fake_app.hpp"

#include <fwcore/json_text.hpp>
#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tovrin {
namespace {

// One row of the table: a URL, the path bytes expected from it or nullopt when it is refused, and
// that path's JSON text.
struct UrlCase {
  const char* url;
  std::optional<std::string> path;  // bytes
  const char* json;                 // the path as the page gets it (JSON text), when there is one
};

TEST(UrlToOpenPath, TurnsLocalUrlsIntoPaths) {
  const UrlCase cases[] = {
      {"file:///Users/me/a.md", "/Users/me/a.md", R"("/Users/me/a.md")"},
      {"file://localhost/tmp/x.md", "/tmp/x.md", R"("/tmp/x.md")"},
      {"file://LOCALHOST/tmp/x.md", "/tmp/x.md", R"("/tmp/x.md")"},
      {"file://example.com/tmp/x.md", std::nullopt, nullptr},
      {"file://127.0.0.1/tmp/x.md", std::nullopt, nullptr},
      {"file://[::1]/tmp/x.md", std::nullopt, nullptr},
      {"other:///Users/me/a.md", "/Users/me/a.md", R"("/Users/me/a.md")"},  // the scheme is not examined
      {"file:/tmp/plain", "/tmp/plain", R"("/tmp/plain")"},
      {"file:///tmp/My%20Notes/a%2Bb.md", "/tmp/My Notes/a+b.md", R"("/tmp/My Notes/a+b.md")"},
      {"file:///tmp/%E4%B8%AD%E6%96%87.md", "/tmp/\xE4\xB8\xAD\xE6\x96\x87.md", R"("/tmp/中文.md")"},
      {"file:///tmp/bad%FF%FEname", "/tmp/bad\xFF\xFEname", R"("/tmp/bad\udcff\udcfename")"},
      {"file:///tmp/cut%E4%B8", "/tmp/cut\xE4\xB8", R"("/tmp/cut\udce4\udcb8")"},
      // Beside its look-alike: a name that holds U+FFFD itself stays itself.
      {"file:///tmp/a%EF%BF%BD.md", "/tmp/a\xEF\xBF\xBD.md", "\"/tmp/a\xEF\xBF\xBD.md\""},
      {"file:///tmp/a%FF.md", "/tmp/a\xFF.md", R"("/tmp/a\udcff.md")"},
      {"file:///tmp/folder/", "/tmp/folder/", R"("/tmp/folder/")"},
      {"file:///", "/", R"("/")"},
      {"file:///tmp/a.md?query#frag", "/tmp/a.md", R"("/tmp/a.md")"},
      {"file:///tmp/100%", "/tmp/100%", R"("/tmp/100%")"},
      {"file:///tmp/nul%00name", std::nullopt, nullptr},
      {"mailto:someone@example.com", std::nullopt, nullptr},
      {"file:relative/a.md", std::nullopt, nullptr},
      {"no-scheme", std::nullopt, nullptr},
      {"", std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto path = url_to_open_path(c.url);
    EXPECT_EQ(path, c.path);
    // A refused URL has no JSON form to check.
    if (!path) continue;
    const std::string json = fw::core::to_json_text(open_path_to_text(*path));
    EXPECT_EQ(json, c.json);
    // What the page sends back names the same bytes.
    const auto back = fw::core::parse_json_text(json);
    ASSERT_TRUE(std::holds_alternative<nlohmann::json>(back));
    // Parsing must give back the exact bytes, so an escaped byte such as 0xFF comes back as 0xFF
    // and is never turned into U+FFFD.
    EXPECT_EQ(std::get<nlohmann::json>(back), *path);
  }
}

class OpenedDocuments : public ::testing::Test {
 protected:
  // on_run_event is given only the app, so the queue it fills is the one registered here before
  // any event.
  void SetUp() override { app.registry.manage(state); }
  void open(std::vector<std::string> urls) {
    on_run_event(app, fw::RunEvent{fw::RunEvent::Kind::Opened, std::move(urls)});
  }
  testing::FakeApp app;
  std::shared_ptr<commands::PendingOpenFiles> state = std::make_shared<commands::PendingOpenFiles>();
};

// Two events append in the order they arrive and keep the repeated b.md. Each event sends one
// signal with a null payload, whatever its number of paths, and a take leaves the queue empty.
TEST_F(OpenedDocuments, QueuesInOrderWithDuplicatesAndTakeEmptiesTheQueue) {
  open({"file:///tmp/b.md", "file:///tmp/a.md"});
  open({"file:///tmp/b.md"});
  EXPECT_EQ(commands::take_pending_open_files(*state),
            (std::vector<std::string>{"/tmp/b.md", "/tmp/a.md", "/tmp/b.md"}));
  EXPECT_TRUE(commands::take_pending_open_files(*state).empty());
  ASSERT_EQ(app.emitted.size(), 2u);
  for (const auto& [event, payload] : app.emitted) {
    EXPECT_EQ(event, "open-file-signal");
    EXPECT_TRUE(payload.is_null());
  }
}

// 0xFF and U+FFFD differ only in their bytes, so both are queued as distinct entries, and
// serialising the taken vector shows the escape beside the raw character.
TEST_F(OpenedDocuments, NamesThatAreNotUtf8AreQueuedAsTheirOwnBytesBesideTheirLookAlikes) {
  open({"file:///tmp/a%FF.md", "file:///tmp/a%EF%BF%BD.md"});
  const std::vector<std::string> taken = commands::take_pending_open_files(*state);
  EXPECT_EQ(taken, (std::vector<std::string>{"/tmp/a\xFF.md", "/tmp/a\xEF\xBF\xBD.md"}));
  EXPECT_EQ(fw::core::to_json_text(taken), "[\"/tmp/a\\udcff.md\",\"/tmp/a\xEF\xBF\xBD.md\"]");
}

// Both URLs are refused (a file URL with a host, an https URL), yet the event still emits its one
// signal.
TEST_F(OpenedDocuments, RemoteUrlsQueueNothingButStillSignal) {
  open({"file://server/share/a.md", "https://example.com/b.md"});
  EXPECT_TRUE(commands::take_pending_open_files(*state).empty());
  EXPECT_EQ(app.emitted.size(), 1u);
}

TEST_F(OpenedDocuments, OtherRunEventsAreLeftAlone) {
  on_run_event(app, fw::RunEvent{fw::RunEvent::Kind::Ready, {}});
  on_run_event(app, fw::RunEvent{fw::RunEvent::Kind::ExitRequested, {}});
  EXPECT_TRUE(app.emitted.empty());
}

// With the queue poisoned, an open drops its paths but still signals; a later take ends the
// process with status 101 and the expected message.
TEST_F(OpenedDocuments, PoisonedQueueDropsThePathsAndStillSignals) {
  state->queue.poison();
  open({"file:///tmp/a.md"});
  EXPECT_EQ(app.emitted.size(), 1u);
  EXPECT_EXIT(commands::take_pending_open_files(*state), ::testing::ExitedWithCode(101),
              "待打开文件队列锁已中毒");
}

}  // namespace
}  // namespace tovrin
