// The framework's toolkit-free event rules: the page's listener table, the
// checked arguments of the event operations, and the script put into the page.
#include <fwcore/events.hpp>
#include <fwcore/page_scripts.hpp>

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace fw::core {
namespace {

using nlohmann::json;
using Ids = std::vector<std::int64_t>;

// A repeated listen of the same id for an event keeps one entry, and of() returns the ids
// ascending: 7, 3, 7 gives {3, 7}.
TEST(Listeners, KeepEachCallbackOncePerEventUntilUnlistenedOrCleared) {
  Listeners listeners;
  listeners.listen("file-changed", 7);
  listeners.listen("file-changed", 3);
  listeners.listen("file-changed", 7);
  listeners.listen("open-file-signal", 7);
  EXPECT_EQ(listeners.of("file-changed"), (Ids{3, 7}));
  EXPECT_EQ(listeners.of("open-file-signal"), (Ids{7}));
  // An event nobody listened to gives an empty list, not an error.
  EXPECT_EQ(listeners.of("nobody-listens"), Ids{});

  // Removing 7 from file-changed leaves its entry under open-file-signal, since each event keeps
  // its own ids.
  listeners.unlisten("file-changed", 7);
  listeners.unlisten("file-changed", 99);    // not listening: nothing happens
  listeners.unlisten("nobody-listens", 3);  // no such event: nothing happens
  EXPECT_EQ(listeners.of("file-changed"), (Ids{3}));
  EXPECT_EQ(listeners.of("open-file-signal"), (Ids{7}));

  // clear drops the ids of every event at once.
  listeners.clear();
  EXPECT_EQ(listeners.of("file-changed"), Ids{});
  EXPECT_EQ(listeners.of("open-file-signal"), Ids{});
}

TEST(EventCall, ChecksEachOperationsArgumentsOrNamesWhatIsWrong) {
  struct Case {
    const char* operation;
    json args;
    // An EventCall holds the event name, the handler or eventId (0 for emits), the payload (null
    // when absent) and the target label (empty unless emit_to).
    std::variant<EventCall, std::string> expected;
  };
  // A target may be a plain label or an object with a label field; a number is neither. Ids must
  // be JSON integers, so "4" and 1.5 fail, and a non-text event reads as missing.
  const Case cases[] = {
      {"event.listen", {{"event", "file-changed"}, {"handler", 4}}, EventCall{"file-changed", 4, nullptr, ""}},
      {"event.unlisten", {{"event", "a:b"}, {"eventId", 9}}, EventCall{"a:b", 9, nullptr, ""}},
      {"event.emit", {{"event", "ping"}, {"payload", {1, 2}}}, EventCall{"ping", 0, {1, 2}, ""}},
      {"event.emit", {{"event", "ping"}}, EventCall{"ping", 0, nullptr, ""}},
      {"event.emit_to", {{"event", "ping"}, {"target", "main"}}, EventCall{"ping", 0, nullptr, "main"}},
      {"event.emit_to", {{"event", "ping"}, {"target", {{"label", "main"}}}, {"payload", "x"}},
       EventCall{"ping", 0, "x", "main"}},
      {"event.listen", {{"handler", 4}}, "event.listen: missing text argument event"},
      {"event.emit", {{"event", 5}}, "event.emit: missing text argument event"},
      {"event.listen", {{"event", "bad name"}, {"handler", 4}}, "event.listen: invalid event name \"bad name\""},
      {"event.listen", {{"event", "ok"}, {"handler", "4"}}, "event.listen: missing integer argument handler"},
      {"event.unlisten", {{"event", "ok"}, {"eventId", 1.5}}, "event.unlisten: missing integer argument eventId"},
      {"event.emit_to", {{"event", "ok"}, {"target", 3}}, "event.emit_to: missing argument target"},
      {"event.emit_to", {{"event", "ok"}}, "event.emit_to: missing argument target"},
  };
  for (const Case& c : cases) {
    // The operation and its arguments are printed with any failure, since a variant mismatch alone
    // would not say which case failed.
    SCOPED_TRACE(std::string(c.operation) + " " + c.args.dump());
    EXPECT_EQ(event_call(c.operation, c.args), c.expected);
  }
}

// The internals get the settings as one JSON argument, the drag script follows as written, and
// each non-empty plugin script is wrapped in its own function; the empty one adds nothing.
TEST(PageScripts, WrapTheInternalsWithTheirSettingsThenTheDragRegionThenEachPluginScript) {
  const PageConfig config{"k3y", "ipc://localhost/", "http://127.0.0.1:5/s/", "main"};
  const std::string out = page_scripts(config, "INTERNALS();", "DRAG();", {"DIALOG();", "", "CLIP();"});
  // The settings' keys come out in alphabetical order, not in PageConfig's field order.
  EXPECT_EQ(out,
            "(function(__tovrin_config){\nINTERNALS();\n})("
            R"({"ipc":"ipc://localhost/","key":"k3y","localFileBase":"http://127.0.0.1:5/s/","windowLabel":"main"})"
            ");\nDRAG();"
            "\n;(function(){\nDIALOG();\n})();\n"
            "\n;(function(){\nCLIP();\n})();\n");
}

TEST(PageScripts, SettingsWithInvalidUtf8AreEscapedNotThrownOn) {
  const PageConfig config{"k", "ipc://localhost/", "", "ma\xFFin"};
  std::string out;
  ASSERT_NO_THROW(out = page_scripts(config, "", "", {}));
  EXPECT_NE(out.find(R"("windowLabel":"ma\udcffin")"), std::string::npos) << out;
}

}  // namespace
}  // namespace fw::core
