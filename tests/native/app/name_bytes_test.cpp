// File names that are not UTF-8, beside their look-alikes that hold U+FFFD
// itself: the path text the page gets from a scan, sent back as the page sends
// it (its JSON text unchanged), reaches exactly that file with every command;
// text that names no bytes is refused before any command runs.
#include "framework/bridge_rules.hpp"
#include "src/lib/dispatch.hpp"
#include "src/watcher/watcher.hpp"
#include "tests/native/app/fake_app.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <fwcore/json_text.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using testing::FakeApp;
using testing::FakeInvoke;
using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

// The trash and the converter of this test program: its own home (GLib reads
// it once, at first use) and a stand-in `wvWare` that prints the document.
class PrivateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("HOME", (home.path() + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    fs::create_directories(home.path() + "/home");
    fs::create_directories(home.path() + "/data");
    fs::create_directories(home.path() + "/bin");
    write_bytes(home.path() + "/bin/wvWare", "#!/bin/sh\nshift\ncat \"$1\"\n");
    fs::permissions(home.path() + "/bin/wvWare", fs::perms::owner_all);
    ::setenv("PATH", (home.path() + "/bin:" + std::getenv("PATH")).c_str(), 1);
  }
  static inline ScratchDir home;
};
[[maybe_unused]] ::testing::Environment* const kPrivateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

// Records the watcher's events, which arrive on its own thread.
class EventApp : public FakeApp {
 public:
  bool emit(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, fw::core::to_json_text(payload));
    changed_.notify_all();
    return true;
  }
  // The payload texts of "file-changed" so far, once one holds `wanted`.
  std::vector<std::string> wait_for_payload_with(const std::string& wanted) {
    std::unique_lock lock(mutex_);
    std::vector<std::string> payloads;
    changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      payloads.clear();
      bool found = false;
      for (const auto& [event, payload] : events_) {
        if (event != "file-changed") continue;
        payloads.push_back(payload);
        found = found || payload.find(wanted) != std::string::npos;
      }
      return found;
    });
    return payloads;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// A JSON string literal cut out of a JSON text exactly as written, quotes included.
std::string literal_at(const std::string& json, std::size_t open_quote) {
  std::size_t i = open_quote + 1;
  while (json[i] != '"') i += json[i] == '\\' ? 2 : 1;
  return json.substr(open_quote, i + 1 - open_quote);
}

// Every "path" of a scan's reply, as the literal the page got.
std::vector<std::string> path_literals(const std::string& json) {
  std::vector<std::string> out;
  for (std::size_t at = json.find("\"path\":"); at != std::string::npos; at = json.find("\"path\":", at + 1)) {
    out.push_back(literal_at(json, at + 7));
  }
  return out;
}

// What the page does with path text: the folder part and the name part, and
// joining them again. On a literal's inner text this is the same as on the
// page's string, since "/" never stands inside an escape.
std::string parent_of(const std::string& literal) { return literal.substr(0, literal.rfind('/')) + "\""; }
std::string name_of(const std::string& literal) { return "\"" + literal.substr(literal.rfind('/') + 1); }
std::string joined(const std::string& parent, const std::string& name) {
  return parent.substr(0, parent.size() - 1) + "/" + name.substr(1);
}

class NameBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    app.registry.manage(std::make_shared<watcher::WatcherState>());
    fs::create_directories(dir / "d\xFE");
  }
  void TearDown() override { watcher::stop(app.state<watcher::WatcherState>()); }

  // A request as the page sends it: the command and its argument object as JSON text.
  std::shared_ptr<FakeInvoke> send(const std::string& command, const std::string& body) {
    fw::bridge::RequestFacts facts;
    facts.method = "POST";
    facts.uri = "ipc://localhost/" + command + "?key=" + kKey;
    facts.origin = std::string(fw::bridge::kPageOrigin);
    facts.from_main_view = true;
    facts.body = body;
    auto accepted = fw::bridge::accept_request(facts, kKey);
    if (auto* refusal = std::get_if<std::string>(&accepted)) {
      auto refused = std::make_shared<FakeInvoke>(command, nullptr);
      refused->reject_text(*refusal);
      return refused;
    }
    auto& routed = std::get<fw::bridge::Routed>(accepted);
    auto request = std::make_shared<FakeInvoke>(routed.command, std::move(routed.args));
    EXPECT_TRUE(dispatch_command(app, request));
    return request;
  }

  // The path literal the scan gives for the entry whose bytes are `name`.
  std::string scanned(const std::string& root_literal, const std::string& name) {
    auto tree = send("scan_tree", "{\"root\":" + root_literal + "}");
    EXPECT_EQ(tree->kind, "resolve");
    std::string found;
    for (const std::string& literal : path_literals(tree->text)) {
      const auto bytes = fw::core::parse_json_text(literal);
      if (std::get<nlohmann::json>(bytes) == dir.path() + "/" + name) {
        EXPECT_TRUE(found.empty()) << "two rows for one file";
        found = literal;
      }
    }
    EXPECT_FALSE(found.empty()) << "no row for " << name;
    return found;
  }

  std::map<std::string, std::string> files_on_disk() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (entry.is_regular_file()) files[entry.path().string()] = read_bytes(entry.path().string());
    }
    return files;
  }

  EventApp app;
  ScratchDir dir;
};

TEST_F(NameBytes, EachPathTextReachesItsOwnFileWithEveryCommand) {
  const struct {
    const char* name;   // bytes on disk
    const char* shown;  // the JSON text the page gets for the name
  } cases[] = {
      {"a\xFF.md", R"("a\udcff.md")"},
      {"a\xEF\xBF\xBD.md", "\"a\xEF\xBF\xBD.md\""},  // its look-alike: U+FFFD in a real UTF-8 name
      {"b\xFE.md", R"("b\udcfe.md")"},
      // The bytes that would spell U+DCFF in UTF-8, were it allowed there: three
      // bytes of their own, never the escape of 0xFF.
      {"c\xED\xB3\xBF.md", R"("c\udced\udcb3\udcbf.md")"},
      {"c\\udcff.md", R"("c\\udcff.md")"},  // the escape's spelling as plain text in a name
      {"d\xFE/inner\xE9.md", R"("inner\udce9.md")"},
      {"x\xFF.doc", R"("x\udcff.doc")"},
      {"x\xEF\xBF\xBD.doc", "\"x\xEF\xBF\xBD.doc\""},
  };
  // Contents in plain ASCII, one per file, so that each answer shows whose it is.
  std::map<std::string, std::string> contents;
  for (const auto& c : cases) contents[c.name] = "content " + std::to_string(contents.size());
  const auto content_of = [&](const std::string& name) { return contents.at(name); };
  for (const auto& c : cases) write_bytes(dir / c.name, content_of(c.name));
  const std::string root = fw::core::to_json_text(dir.path());

  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    const std::string name = c.name;
    const std::string file = dir / name;
    const std::string folder_name = name.find('/') == std::string::npos ? "" : name.substr(0, name.find('/'));
    const std::string path = scanned(folder_name.empty() ? root : scanned(root, folder_name), name);
    EXPECT_EQ(name_of(path), c.shown);
    auto before = files_on_disk();

    auto read = send("read_markdown_file", "{\"path\":" + path + "}");
    ASSERT_EQ(read->kind, "bytes");
    EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), content_of(name));
    EXPECT_EQ(send("is_dir", "{\"path\":" + path + "}")->value, false);
    if (!folder_name.empty()) EXPECT_EQ(send("is_dir", "{\"path\":" + parent_of(path) + "}")->value, true);
    if (name.ends_with(".doc")) {
      EXPECT_EQ(send("convert_doc_html", "{\"path\":" + path + "}")->value, content_of(name));
    }

    // A change in the file's folder is reported with the same text.
    EXPECT_EQ(send("watch_path", "{\"path\":" + path + "}")->kind, "resolve");
    EXPECT_EQ(send("write_file", "{\"path\":" + path + ",\"content\":\"saved\"}")->kind, "resolve");
    const std::vector<std::string> payloads = app.wait_for_payload_with(path);
    EXPECT_NE(std::find(payloads.begin(), payloads.end(), "[" + path + "]"), payloads.end());
    before[file] = "saved";
    EXPECT_EQ(files_on_disk(), before);

    // Renamed within its folder by the page's own joining of text.
    const std::string renamed = joined(parent_of(path), "\"new-" + name_of(path).substr(1));
    EXPECT_EQ(send("rename_file", "{\"oldPath\":" + path + ",\"newPath\":" + renamed + "}")->kind, "resolve");
    const std::string new_file = file.substr(0, file.rfind('/')) + "/new-" + file.substr(file.rfind('/') + 1);
    before.erase(file);
    before[new_file] = "saved";
    EXPECT_EQ(files_on_disk(), before);

    auto trashed = send("delete_file_to_trash", "{\"path\":" + renamed + "}");
    EXPECT_EQ(trashed->kind, "resolve") << trashed->value;
    before.erase(new_file);
    EXPECT_EQ(files_on_disk(), before);
    EXPECT_EQ(read_bytes(PrivateHome::home.path() + "/data/Trash/files/" + new_file.substr(new_file.rfind('/') + 1)),
              "saved");
    fs::remove_all(PrivateHome::home.path() + "/data/Trash");
  }
}

TEST_F(NameBytes, TextThatNamesNoBytesIsRefusedBeforeAnyCommandRuns) {
  write_bytes(dir / "a\xFF.md", "FF");
  write_bytes(dir / "a\xEF\xBF\xBD.md", "FFFD");
  const std::string folder = fw::core::to_json_text(dir.path()).substr(1);
  const auto before = files_on_disk();
  const struct {
    const char* text;   // inside the folder's path literal
    const char* named;  // how the refusal names it
  } cases[] = {
      {R"(a\udc7f.md")", R"(\udc7f)"},        // below the escaped bytes: an ASCII byte needs no escape
      {R"(a\ud800.md")", R"(\ud800)"},        // a high surrogate alone
      {R"(a\udbff\u0041.md")", R"(\udbff)"},  // a high surrogate before no low one
  };
  for (const auto& c : cases) {
    const std::string path = "\"" + folder.substr(0, folder.size() - 1) + "/" + c.text;
    for (const char* command : {"read_markdown_file", "delete_file_to_trash", "write_file"}) {
      SCOPED_TRACE(std::string(command) + " " + path);
      auto request = send(command, "{\"path\":" + path + ",\"content\":\"x\"}");
      ASSERT_EQ(request->kind, "reject_text");
      const std::string text = request->value.get<std::string>();
      EXPECT_NE(text.find("invalid JSON arguments for command " + std::string(command)), std::string::npos) << text;
      EXPECT_NE(text.find(std::string("a lone surrogate ") + c.named), std::string::npos) << text;
    }
  }
  EXPECT_EQ(files_on_disk(), before);
}

}  // namespace
}  // namespace tovrin
