/*
 * Drives dispatch_command through a FakeApp holding a main FakeWindow. It checks how commands are
 * found, how their arguments are checked before any work runs, which answer kind each command
 * gives, and which long commands go to a named lane. Before each test, the Dispatch fixture
 * registers a PendingOpenFiles queue in the app's state registry. call() wraps a name and JSON
 * arguments in a FakeInvoke, records whether dispatch handled it and returns the request for
 * inspection. FakeApp runs spawned and laned tasks at once, so each answer is already recorded
 * when call returns.
 */
#include "src/base/app_error.hpp"
#include "src/commands/documents.hpp"
#include "src/commands/pending_open_files.hpp"
#include "src/commands/save_journal.hpp"
#include "src/commands/window_alpha.hpp"
#include "src/lib/dispatch.hpp"
#include "src/watcher/watcher.hpp"
#include "tests/native/app/fake_app.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tovrin {
namespace {

using testing::FakeApp;
using testing::FakeInvoke;
using testing::FakeWindow;
using testing::ScratchDir;
using nlohmann::json;

// The program's data folder in these tests, so that the records of their
// saves stay out of the user's: set before anything asks where it is (the
// answer is kept for the process's life).
const ScratchDir& data_home() {
  // A function-local static, so the folder is made once on first use and lives for the whole
  // process, outliving every test.
  static const ScratchDir dir;
  return dir;
}
// Runs during static initialisation, before any test body. The overwrite flag of 1 replaces any
// inherited XDG_DATA_HOME. The result is kept so the save test can assert that the change
// succeeded.
const bool kDataHomeSet = ::setenv("XDG_DATA_HOME", data_home().path().c_str(), 1) == 0;

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registers the queue that take_pending_open_files reads. Tests that need the watcher state
    // register it themselves.
    app.registry.manage(queue);
    app.windows.push_back(std::make_unique<FakeWindow>("main"));
  }
  // handled is overwritten on every call, so it reflects only the latest dispatch.
  std::shared_ptr<FakeInvoke> call(const std::string& name, json args) {
    auto request = std::make_shared<FakeInvoke>(name, std::move(args));
    handled = dispatch_command(app, request);
    return request;
  }
  // Returns the first window, which is the main window added in SetUp unless a test has replaced
  // the list.
  FakeWindow& window() { return *app.windows.front(); }

  FakeApp app;
  std::shared_ptr<commands::PendingOpenFiles> queue = std::make_shared<commands::PendingOpenFiles>();
  bool handled = false;
};

// Names match exactly: a change of case, a trailing space, the empty name and a hyphenated
// spelling are all unknown. For these, dispatch_command returns false and the request gets no
// answer.
TEST_F(Dispatch, UnknownNamesAreNotHandledAndGetNoAnswer) {
  for (const char* name : {"Is_Dir", "TAKE_PENDING_OPEN_FILES", "take_pending_open_files ", "", "nope",
                           "set-window-alpha"}) {
    SCOPED_TRACE(name);
    auto request = call(name, json::object());
    EXPECT_FALSE(handled);
    EXPECT_EQ(request->answers, 0);
  }
}

// set_window_alpha needs a numeric alpha. A missing, null, string, boolean or differently cased
// key is refused with a text naming both the command and the key, and the window is left
// untouched. Extra keys are ignored, and the integer 1 counts as a number.
TEST_F(Dispatch, ArgumentsAreCheckedBeforeTheWorkRuns) {
  struct Case {
    json args;
    const char* kind;
  };
  const Case cases[] = {
      {json::object(), "reject_text"},
      {json{{"alpha", nullptr}}, "reject_text"},
      {json{{"alpha", "0.5"}}, "reject_text"},
      {json{{"alpha", true}}, "reject_text"},
      {json{{"Alpha", 0.5}}, "reject_text"},
      {json{{"alpha", 0.5}, {"extra", "ignored"}}, "resolve"},
      {json{{"alpha", 1}}, "resolve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const int before = window().set_calls;
    auto request = call("set_window_alpha", c.args);
    EXPECT_TRUE(handled);
    EXPECT_EQ(request->answers, 1);
    EXPECT_EQ(request->kind, c.kind);
    if (request->kind == "reject_text") {
      EXPECT_NE(request->value.get<std::string>().find("set_window_alpha"), std::string::npos);
      EXPECT_NE(request->value.get<std::string>().find("alpha"), std::string::npos);
      // set_calls is unchanged, which shows the refusal came before set_opacity.
      EXPECT_EQ(window().set_calls, before);  // no work ran
    } else {
      EXPECT_TRUE(request->value.is_null());
    }
  }
  // The last accepted case set alpha to 1, so the window ends fully opaque.
  EXPECT_DOUBLE_EQ(window().opacity(), 1.0);
}

// Values below 0.3 rise to 0.3 and values above 1 fall to 1, so 0.29 gives 0.3, 5 gives 1.0 and -2
// gives 0.3. The same clamped value must reach the window through set_window_alpha, checked on a
// fresh FakeApp for each case.
TEST(WindowAlpha, ClampsToTheVisibleRange) {
  const std::pair<double, double> cases[] = {{0, 0.3}, {0.29, 0.3}, {0.3, 0.3}, {0.75, 0.75},
                                             {1, 1.0}, {5, 1.0},     {-2, 0.3}};
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_DOUBLE_EQ(commands::clamp_window_alpha(in), out);
    FakeApp app;
    app.windows.push_back(std::make_unique<FakeWindow>("main"));
    EXPECT_TRUE(commands::set_window_alpha(app, in).ok());
    EXPECT_DOUBLE_EQ(app.windows.front()->opacity(), out);
  }
}

// Only the window labelled main is targeted. With only an "other" window the command still
// resolves, and that window's opacity stays at its initial 1.0.
TEST_F(Dispatch, WindowAlphaWithoutMainWindowSucceedsWithoutEffect) {
  app.windows.clear();
  app.windows.push_back(std::make_unique<FakeWindow>("other"));
  auto request = call("set_window_alpha", json{{"alpha", 0.5}});
  EXPECT_EQ(request->kind, "resolve");
  EXPECT_DOUBLE_EQ(app.windows.front()->opacity(), 1.0);
}

// A fw::Error thrown by the window becomes a JSON rejection, with code nsWindowFailed and the
// error's message as detail.
TEST_F(Dispatch, WindowFailureIsAnErrorRecord) {
  window().failure = "the window is gone";
  auto request = call("set_window_alpha", json{{"alpha", 0.5}});
  EXPECT_EQ(request->kind, "reject");
  EXPECT_EQ(request->value, (json{{"code", "nsWindowFailed"}, {"detail", "the window is gone"}}));
  window().failure = "";
  window().set_calls = 0;
  // An error without a description carries the code alone.
  EXPECT_EQ(AppError::with("nsWindowFailed", "").to_json().dump(), R"({"code":"nsWindowFailed"})");
}

// The first take drains the queue, so the second call resolves with an empty array rather than an
// error.
TEST_F(Dispatch, TakePendingOpenFilesAnswersTheQueueThenAnEmptyArray) {
  commands::queue_open_files(*queue, {"/a.md", "/b.md"});
  auto first = call("take_pending_open_files", json::object());
  EXPECT_EQ(first->value, (json{"/a.md", "/b.md"}));
  auto second = call("take_pending_open_files", json::object());
  EXPECT_EQ(second->kind, "resolve");
  EXPECT_EQ(second->value, json::array());
}

// Every command checks its arguments in order before its work runs; a missing
// key or a value of the wrong type (null included) is a plain-text refusal that
// names the command and the key.
TEST_F(Dispatch, EveryCommandRefusesMissingOrIllTypedArguments) {
  struct Case {
    const char* command;
    json args;
    const char* key;
  };
  // Each row breaks one argument. maxBytes must be a usable non-negative integer, so "10", -1, 1.5
  // and 1e300 are all refused. scan_tree given path instead of root is refused before any scan.
  const Case cases[] = {
      {"is_dir", json::object(), "path"},
      {"is_dir", json{{"path", 1}}, "path"},
      {"scan_tree", json{{"path", "/tmp"}}, "root"},  // the wrong key: no scan runs
      {"write_file", json{{"content", "x"}}, "path"},
      {"write_file", json{{"path", "/tmp/none"}}, "content"},
      {"write_file", json{{"path", "/tmp/none"}, {"content", nullptr}}, "content"},
      {"write_file", json{{"path", "/tmp/none"}, {"content", "x"}, {"expected", 5}}, "expected"},
      {"watch_path", json{{"path", false}}, "path"},
      {"rename_file", json{{"newPath", "/b"}}, "oldPath"},
      {"rename_file", json{{"oldPath", "/a"}, {"newPath", json::array()}}, "newPath"},
      {"reveal_in_finder", json{{"path", nullptr}}, "path"},
      {"convert_doc_html", json::object(), "path"},
      {"read_markdown_file", json{{"Path", "/a"}}, "path"},
      {"read_markdown_file", json{{"path", "/a"}, {"maxBytes", "10"}}, "maxBytes"},
      {"read_markdown_file", json{{"path", "/a"}, {"maxBytes", -1}}, "maxBytes"},
      {"read_markdown_file", json{{"path", "/a"}, {"maxBytes", 1.5}}, "maxBytes"},
      {"read_markdown_file", json{{"path", "/a"}, {"maxBytes", 1e300}}, "maxBytes"},
      {"read_markdown_file", json{{"path", "/a"}, {"identity", "yes"}}, "identity"},
      {"delete_file_to_trash", json{{"path", 3.5}}, "path"},
  };
  // watch_path is in the table, so the watcher state it uses is registered first.
  app.registry.manage(std::make_shared<watcher::WatcherState>());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    auto request = call(c.command, c.args);
    EXPECT_TRUE(handled);
    // ASSERT stops the case before get<std::string> is called on a non-text value, which would
    // throw.
    ASSERT_EQ(request->answers, 1);
    ASSERT_EQ(request->kind, "reject_text");
    const std::string text = request->value.get<std::string>();
    EXPECT_NE(text.find(c.command), std::string::npos) << text;
    EXPECT_NE(text.find(c.key), std::string::npos) << text;
  }
}

// Runs commands against a real temporary folder holding one file with "# hi\n". Reads answer raw
// bytes, failures answer a JSON record with a code, and the other commands resolve with JSON.
TEST_F(Dispatch, CommandsAnswerWithTheirReplyKinds) {
  char dir_template[] = "/tmp/tovrin-dispatch-XXXXXX";
  // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder.
  const std::string dir = mkdtemp(dir_template);
  const std::string file = dir + "/a.md";
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fputs("# hi\n", f);
  std::fclose(f);

  auto read = call("read_markdown_file", json{{"path", file}});
  EXPECT_EQ(read->kind, "bytes");
  EXPECT_EQ(std::string(read->bytes.begin(), read->bytes.end()), "# hi\n");

  // maxBytes 3 keeps the first three bytes, "# h". A null maxBytes below means no limit.
  auto head = call("read_markdown_file", json{{"path", file}, {"maxBytes", 3}});
  EXPECT_EQ(std::string(head->bytes.begin(), head->bytes.end()), "# h");
  auto unbounded = call("read_markdown_file", json{{"path", file}, {"maxBytes", nullptr}});
  EXPECT_EQ(std::string(unbounded->bytes.begin(), unbounded->bytes.end()), "# hi\n");

  auto missing = call("read_markdown_file", json{{"path", dir + "/none.md"}});
  EXPECT_EQ(missing->kind, "reject");
  EXPECT_EQ(missing->value["code"], "accessFailed");

  // Asked for, the file's identity follows its bytes, then that text's length.
  auto identified = call("read_markdown_file", json{{"path", file}, {"maxBytes", 3}, {"identity", true}});
  ASSERT_EQ(identified->kind, "bytes");
  const std::string reply(identified->bytes.begin(), identified->bytes.end());
  // The last byte holds the identity's length n, so the identity starts at size - 1 - n. For
  // example, a 20-byte identity gives a reply of 3 + 20 + 1 = 24 bytes, with the identity at
  // offset 3.
  const std::size_t length = static_cast<unsigned char>(reply.back());
  // This guards the subtraction below against running below zero on a short reply.
  ASSERT_LT(length, reply.size());
  const std::string identity = reply.substr(reply.size() - 1 - length, length);
  EXPECT_EQ(reply.substr(0, reply.size() - 1 - length), "# h");
  EXPECT_EQ(identity, commands::read_document(file).value().identity);
  EXPECT_EQ(call("read_markdown_file", json{{"path", dir + "/none.md"}, {"identity", true}})->value["code"], "accessFailed");

  // Without `expected` a write answers null; with it, the identity after the write.
  EXPECT_EQ(call("write_file", json{{"path", file}, {"content", "# longer\n"}})->value, nullptr);
  // identity was taken before the first write changed the file, so this write is refused with
  // fileChanged.
  auto stale = call("write_file", json{{"path", file}, {"content", "lost"}, {"expected", identity}});
  EXPECT_EQ(stale->value, (json{{"code", "fileChanged"}}));
  const std::string now = commands::read_document(file).value().identity;
  // A current identity is accepted, and the answer is the identity the file has after the write.
  auto checked = call("write_file", json{{"path", file}, {"content", "# hey\n"}, {"expected", now}});
  ASSERT_EQ(checked->kind, "resolve");
  EXPECT_EQ(checked->value, commands::read_document(file).value().identity);
  // A null expected skips the check but still answers the new identity, unlike a missing expected,
  // which answers null.
  auto unchecked = call("write_file", json{{"path", file}, {"content", "# hi\n"}, {"expected", nullptr}});
  EXPECT_EQ(unchecked->value, commands::read_document(file).value().identity);

  EXPECT_EQ(call("is_dir", json{{"path", dir}})->value, true);
  auto tree = call("scan_tree", json{{"root", dir}});
  EXPECT_EQ(tree->value, json::parse(R"([{"name":"a.md","path":")" + file + R"(","isDir":false,"children":[]}])"));
  EXPECT_EQ(call("scan_tree", json{{"root", file}})->value, (json{{"code", "notADir"}}));
  // Asked for the listing: the same tree as bytes.
  auto listing = call("scan_tree", json{{"root", dir}, {"listing", true}});
  ASSERT_EQ(listing->kind, "bytes");
  // The explicit length of 7 keeps the two trailing zero bytes, which would otherwise end the
  // literal early.
  EXPECT_EQ(std::string(listing->bytes.begin(), listing->bytes.end()), std::string("fa.md\0\0", 7));
  EXPECT_EQ(call("scan_tree", json{{"root", file}, {"listing", true}})->value, (json{{"code", "notADir"}}));
  // listing must be a boolean, so the number 1 is refused as text.
  EXPECT_EQ(call("scan_tree", json{{"root", dir}, {"listing", 1}})->kind, "reject_text");

  // The two file operations run as tasks of the asynchronous runtime.
  const int before = app.spawned;
  auto renamed = call("rename_file", json{{"oldPath", file}, {"newPath", dir + "/b.md"}});
  EXPECT_EQ(renamed->kind, "resolve");
  auto trashed = call("delete_file_to_trash", json{{"path", dir}});
  // Trashing a folder is refused with deleteDirUnsupported, so the folder still exists for the
  // rmdir below.
  EXPECT_EQ(trashed->value, (json{{"code", "deleteDirUnsupported"}}));
  EXPECT_EQ(app.spawned, before + 2);
  // The rename above moved a.md to b.md, so b.md is the file left to remove.
  std::remove((dir + "/b.md").c_str());
  rmdir(dir.c_str());
}

// Long work leaves the main loop: reads, writes and conversions on one lane per
// file, scans on one lane, watching on one lane; the rest stays where it was.
TEST_F(Dispatch, LongCommandsRunOnTheirLanes) {
  app.registry.manage(std::make_shared<watcher::WatcherState>());
  struct Case {
    const char* command;
    json args;
    const char* lane;  // nullptr: not on a lane
  };
  const Case cases[] = {
      {"read_markdown_file", json{{"path", "/none/a.md"}}, "file:/none/a.md"},
      {"write_file", json{{"path", "/none/a.md"}, {"content", "x"}}, "file:/none/a.md"},
      {"convert_doc_html", json{{"path", "/none/b.doc"}}, "file:/none/b.doc"},
      {"scan_tree", json{{"root", "/none"}}, "scan_tree"},
      {"watch_path", json{{"path", "/none/a.md"}}, "watch_path"},
      {"is_dir", json{{"path", "/none"}}, nullptr},
      {"take_pending_open_files", json::object(), nullptr},
      {"take_interrupted_saves", json::object(), "take_interrupted_saves"},
      {"rename_file", json{{"oldPath", "/none/a"}, {"newPath", "/none/b"}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // Clearing the lanes means each case sees only the lanes its own call asked for.
    app.lanes.clear();
    auto request = call(c.command, c.args);
    EXPECT_EQ(request->answers, 1);
    // Each command uses either exactly one lane or none. File lanes are "file:" followed by the
    // path, such as file:/none/a.md. The /none paths make the work fail, yet each request is still
    // answered once.
    EXPECT_EQ(app.lanes, c.lane ? std::vector<std::string>{c.lane} : std::vector<std::string>{});
  }
}

// detail is left out when empty. with_errno writes the system's message followed by "(os error
// N)", here N is 2 for ENOENT.
TEST(AppErrorJson, DetailOnlyWhenNotEmpty) {
  EXPECT_EQ(AppError::of("notADir").to_json().dump(), R"({"code":"notADir"})");
  EXPECT_EQ(AppError::with("readFailed", "Is a directory").to_json().dump(),
            R"({"code":"readFailed","detail":"Is a directory"})");
  EXPECT_EQ(AppError::with_errno("accessFailed", ENOENT).to_json()["detail"],
            "No such file or directory (os error 2)");
}

// A save cut short leaves its record among the program's data; the page takes
// it once, as the document's path, the whole new text and the file's identity,
// every text byte for byte.
TEST_F(Dispatch, AnInterruptedSaveIsTakenOnceWithItsTextAndTheFilesIdentity) {
  // The record must land in the scratch data folder that was set at static initialisation, so the
  // test stops if that setenv failed.
  ASSERT_TRUE(kDataHomeSet);
  ScratchDir dir;
  // The file name contains a byte that is not valid UTF-8 on its own, so paths must survive as raw
  // bytes.
  const std::string file = dir / "caf\xE9.md";
  testing::write_bytes(file, "new head, old tail");
  // Quotes, a newline, a tab and a multibyte UTF-8 character check that the text comes back byte
  // for byte.
  const std::string text = "new \"head\",\n\tnew tail \xE4\xB8\xAD";
  // Forking lets the child end with _exit right after creating the record, without running
  // destructors, while the test process carries on.
  const pid_t saver = ::fork();
  if (saver == 0) {
    const auto record = commands::SaveRecord::in_place(data_home().path() + "/tovrin/saves", file, text);
    ::_exit(record.ok() ? 0 : 1);  // as a process killed mid-save: the record stays
  }
  int status = 0;
  ::waitpid(saver, &status, 0);
  // A status of 0 means the child exited normally with code 0, that is, the record was created.
  ASSERT_EQ(status, 0);

  auto first = call("take_interrupted_saves", json::object());
  ASSERT_EQ(first->kind, "resolve");
  // Read after the record was made, so the identity must match the file as it stands on disk.
  const std::string identity = commands::read_document(file).value().identity;
  EXPECT_EQ(first->value, (json::array({json{{"path", file}, {"content", text}, {"identity", identity}}})));
  // The first take consumed the record, so a second take answers an empty array.
  EXPECT_EQ(call("take_interrupted_saves", json::object())->value, json::array());
}

}  // namespace
}  // namespace tovrin
