// Rename, move to the trash and reveal: their checks in order, the effects on
// disk, and the failures.
#include "src/commands/file_ops.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string make_temp_dir(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// GLib reads HOME and the XDG folders once, at first use: point them at a
// private folder before any test runs, so the trash lands there and the only
// application that opens folders is the tests' own. Files to be trashed are
// made below the same folder, on the same file system.
class PrivateHome : public ::testing::Environment {
 public:
  void SetUp() override {
    home = make_temp_dir("tovrin-home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home + "/system-data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home + "/system-config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(home); }
  static inline std::string home;
};
[[maybe_unused]] ::testing::Environment* const kPrivateHome = ::testing::AddGlobalTestEnvironment(new PrivateHome);

std::string read_all(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

std::string with_nul(const std::string& before, const std::string& after) {
  return before + std::string(1, '\0') + after;
}

class FileOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = PrivateHome::home + "/work-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& relative) const { return dir_ + "/" + relative; }
  std::string dir_;
};

struct Expected {
  std::string code;    // "" for success
  std::string detail;  // "" for none
};

void expect_status(const tovrin::Status& status, const Expected& expected, const std::string& label) {
  if (expected.code.empty()) {
    EXPECT_TRUE(status.ok()) << label << ": " << (status.ok() ? "" : status.error().code);
    return;
  }
  ASSERT_FALSE(status.ok()) << label;
  EXPECT_EQ(status.error().code, expected.code) << label;
  EXPECT_EQ(status.error().detail.value_or(""), expected.detail) << label;
}

TEST_F(FileOpsTest, RenameChecksInOrder) {
  const std::string enoent = "No such file or directory (os error 2)";
  const std::string einval = "Invalid argument (os error 22)";
  const struct {
    std::string old_path, new_path;
    Expected expected;
    std::string renamed_to;  // on success: where a.md's content must be now
  } cases[] = {
      {at("missing.md"), at("b.md"), {"sourceMissing", ""}, ""},
      // Cut short at the NUL, the path would name a.md.
      {with_nul(at("a.md"), "x"), at("new.md"), {"sourceMissing", ""}, ""},
      {at("a.md"), at("a.md"), {"nameExists", ""}, ""},
      {at("a.md"), at("b.md"), {"nameExists", ""}, ""},
      // A link whose target is missing is still an entry that would be replaced.
      {at("a.md"), at("dead-link"), {"nameExists", ""}, ""},
      {at("a.md"), at("sub/c.md"), {"nameExists", ""}, ""},
      {at("a.md"), at("sub/new.md"), {"renameSameDirOnly", ""}, ""},
      {at("a.md"), at("sub/../new.md"), {"renameSameDirOnly", ""}, ""},
      {"/", "/tovrin-no-such-entry", {"renameSameDirOnly", ""}, ""},
      {at("a.md"), at("new.md/"), {"renameFailed", "Not a directory (os error 20)"}, ""},
      // Cut short at the NUL, the new path would name b.md and replace it.
      {at("a.md"), with_nul(at("b.md"), "x"), {"renameFailed", einval}, ""},
      {at("a.md"), dir_ + "//new.md", {"", ""}, "new.md"},
      {at("a.md"), dir_ + "/./new.md", {"", ""}, "new.md"},
      {at("a-link.md"), at("new-link.md"), {"", ""}, "new-link.md"},
      // The tree lists a link whose target is missing: it is renamed itself.
      {at("dead-link"), at("new-dead-link"), {"", ""}, "new-dead-link"},
  };
  (void)enoent;
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(at("sub"));
    write(at("a.md"), "A");
    write(at("b.md"), "B");
    write(at("sub/c.md"), "C");
    fs::create_symlink(at("gone"), at("dead-link"));
    fs::create_symlink(at("a.md"), at("a-link.md"));
    const std::string label = c.old_path + " -> " + c.new_path;

    expect_status(tovrin::commands::rename_file(c.old_path, c.new_path), c.expected, label);

    EXPECT_EQ(read_all(at("b.md")), "B") << label;
    EXPECT_EQ(read_all(at("sub/c.md")), "C") << label;
    EXPECT_TRUE(fs::is_symlink(at(c.renamed_to == "new-dead-link" ? "new-dead-link" : "dead-link"))) << label;
    if (c.renamed_to.empty() || c.renamed_to == "new-link.md" || c.renamed_to == "new-dead-link") {
      EXPECT_EQ(read_all(at("a.md")), "A") << label;
    }
    if (c.renamed_to == "new-dead-link") {
      EXPECT_EQ(fs::read_symlink(at("new-dead-link")), at("gone")) << label;
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.old_path))) << label;
    } else if (!c.renamed_to.empty()) {
      EXPECT_EQ(read_all(at(c.renamed_to)), "A") << label;
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.old_path))) << label;
    }
  }
}

TEST_F(FileOpsTest, RenameMovesAFolderWithItsContent) {
  fs::create_directories(at("docs/deep"));
  write(at("docs/deep/x.md"), "X");
  expect_status(tovrin::commands::rename_file(at("docs"), at("papers")), {"", ""}, "folder");
  EXPECT_EQ(read_all(at("papers/deep/x.md")), "X");
  EXPECT_FALSE(fs::exists(at("docs")));
}

TEST_F(FileOpsTest, ConcurrentRenamesToOneNameLoseNoFile) {
  for (int round = 0; round < 200; ++round) {
    write(at("x.md"), "from x");
    write(at("y.md"), "from y");
    std::barrier start(2);
    tovrin::Status results[2] = {tovrin::Unit{}, tovrin::Unit{}};
    std::thread first([&] {
      start.arrive_and_wait();
      results[0] = tovrin::commands::rename_file(at("x.md"), at("t.md"));
    });
    std::thread second([&] {
      start.arrive_and_wait();
      results[1] = tovrin::commands::rename_file(at("y.md"), at("t.md"));
    });
    first.join();
    second.join();
    ASSERT_NE(results[0].ok(), results[1].ok()) << "round " << round;
    const int loser = results[0].ok() ? 1 : 0;
    ASSERT_EQ(results[loser].error().code, "nameExists") << "round " << round;
    EXPECT_EQ(read_all(at("t.md")), loser == 0 ? "from y" : "from x");
    EXPECT_EQ(read_all(at(loser == 0 ? "x.md" : "y.md")), loser == 0 ? "from x" : "from y");
    fs::remove(at("t.md"));
    fs::remove(at(loser == 0 ? "x.md" : "y.md"));
  }
}

TEST_F(FileOpsTest, TrashChecksInOrder) {
  fs::create_directories(at("folder"));
  write(at("keep.md"), "K");
  fs::create_symlink(at("folder"), at("folder-link"));
  fs::create_symlink(at("gone"), at("dead-link"));
  const struct {
    std::string path;
    Expected expected;
  } cases[] = {
      {at("missing.md"), {"accessFailed", "No such file or directory (os error 2)"}},
      {at("keep.md/x"), {"accessFailed", "Not a directory (os error 20)"}},
      // Cut short at the NUL, the path would name keep.md.
      {with_nul(at("keep.md"), "x"), {"accessFailed", "Invalid argument (os error 22)"}},
      {at("folder"), {"deleteDirUnsupported", ""}},
      {at("folder-link"), {"deleteDirUnsupported", ""}},
  };
  for (const auto& c : cases) expect_status(tovrin::commands::delete_file_to_trash(c.path), c.expected, c.path);
  EXPECT_EQ(read_all(at("keep.md")), "K");
  EXPECT_TRUE(fs::is_directory(at("folder")));
}

TEST_F(FileOpsTest, TrashMovesTheFileIntoTheUsersTrash) {
  const std::string trash = PrivateHome::home + "/data/Trash";
  const struct {
    std::string name;
    bool link;  // a link: the link goes, its target stays
    const char* target = "target.md";
  } cases[] = {
      {"notes one.md", false},
      {"\xE7\xAC\x94\xE8\xAE\xB0.md", false},
      {"to-target.md", true},
      // The tree lists links whose target cannot be reached: they go too.
      {"dead-link.md", true, "gone.md"},
      {"loop-link.md", true, "loop-link.md"},
  };
  write(at("target.md"), "T");
  for (const auto& c : cases) {
    if (c.link) fs::create_symlink(at(c.target), at(c.name));
    else write(at(c.name), "content of " + c.name);

    expect_status(tovrin::commands::delete_file_to_trash(at(c.name)), {"", ""}, c.name);

    EXPECT_FALSE(fs::exists(fs::symlink_status(at(c.name)))) << c.name;
    EXPECT_TRUE(fs::exists(fs::symlink_status(trash + "/files/" + c.name))) << c.name;
    EXPECT_TRUE(fs::exists(trash + "/info/" + c.name + ".trashinfo")) << c.name;
    if (!c.link) {
      EXPECT_EQ(read_all(trash + "/files/" + c.name), "content of " + c.name);
    }
  }
  EXPECT_EQ(read_all(at("target.md")), "T");
}

TEST_F(FileOpsTest, TrashFailureKeepsTheFileAndReportsTheFacilityText) {
  const std::string data = PrivateHome::home + "/data";
  fs::create_directories(data);
  fs::remove_all(data + "/Trash");
  write(data + "/Trash", "not a folder");  // the trash cannot be made
  write(at("stays.md"), "S");

  const tovrin::Status status = tovrin::commands::delete_file_to_trash(at("stays.md"));
  fs::remove(data + "/Trash");

  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, "trashFailed");
  EXPECT_FALSE(status.error().detail.value_or("").empty());
  EXPECT_EQ(read_all(at("stays.md")), "S");
}

// The desktop's default application for folders, as the tests install it: a
// script that writes the address it is given to a file. Removing the script
// leaves no application that can open a folder.
struct FolderOpener {
  std::string script = PrivateHome::home + "/open-folder";
  std::string marker = PrivateHome::home + "/opened.txt";

  FolderOpener() {
    fs::create_directories(PrivateHome::home + "/data/applications");
    write(PrivateHome::home + "/data/applications/tovrin-test-folders.desktop",
          "[Desktop Entry]\nType=Application\nName=Folders\nExec=" + script + " %u\nMimeType=inode/directory;\n");
    fs::create_directories(PrivateHome::home + "/config");
    write(PrivateHome::home + "/config/mimeapps.list",
          "[Default Applications]\ninode/directory=tovrin-test-folders.desktop\n");
    write(script, "#!/bin/sh\nprintf '%s' \"$1\" > " + marker + ".part && mv " + marker + ".part " + marker + "\n");
    fs::permissions(script, fs::perms::owner_all);
    fs::remove(marker);
  }
  ~FolderOpener() { fs::remove(script); }

  // The folder the application was started with, once it has run.
  std::string opened() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return read_all(marker);
  }
};

TEST(Reveal, OpensTheContainingFolderWhenTheSessionBusCannotBeReached) {
  const std::string dir = make_temp_dir("tovrin-nobus");
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved_address = saved != nullptr ? saved : "";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir + "/no-bus").c_str(), 1);

  {
    FolderOpener opener;
    expect_status(tovrin::commands::reveal_in_finder(dir + "/missing.md"), {"", ""}, "default handler");
    EXPECT_EQ(opener.opened(), dir);
  }

  // Neither a file manager nor an application for folders: the failure tells
  // why each could not be used.
  const tovrin::Status status = tovrin::commands::reveal_in_finder(dir + "/missing.md");
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().code, "finderFailed");
  EXPECT_NE(status.error().detail.value_or("").find("; "), std::string::npos) << status.error().detail.value_or("");

  // A path with a NUL can be handed to no program.
  expect_status(tovrin::commands::reveal_in_finder(with_nul(dir, "x")),
                {"finderFailed", "Invalid argument (os error 22)"}, "nul");

  if (saved != nullptr) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_address.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  fs::remove_all(dir);
}

// A stand-in file manager on a private session bus records what it is asked.
struct FakeFileManager {
  std::vector<std::string> uris;
  std::string startup_id;
  int calls = 0;
};

void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer user_data) {
  auto* fake = static_cast<FakeFileManager*>(user_data);
  if (std::string(method) == "ShowItems") {
    GVariantIter* iter = nullptr;
    const gchar* startup = nullptr;
    g_variant_get(parameters, "(as&s)", &iter, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_loop(iter, "&s", &uri)) fake->uris.push_back(uri);
    g_variant_iter_free(iter);
    fake->startup_id = startup;
    ++fake->calls;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

TEST(Reveal, SendsShowItemsWithoutWaitingForTheFileManager) {
  GTestDBus* test_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(test_bus);  // sets DBUS_SESSION_BUS_ADDRESS for this process

  // Nobody serves the file manager's name yet: the folder holding the item
  // opens with the desktop's application for folders instead, and with none
  // the command fails rather than reporting a reveal that never happens.
  const std::string holder = make_temp_dir("tovrin-holder");
  {
    FolderOpener opener;
    expect_status(tovrin::commands::reveal_in_finder(holder + "/missing path.md"), {"", ""}, "no file manager");
    EXPECT_EQ(opener.opened(), holder);
  }
  const tovrin::Status refused = tovrin::commands::reveal_in_finder(holder + "/missing path.md");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "finderFailed");
  fs::remove_all(holder);

  GError* error = nullptr;
  GDBusConnection* server = g_dbus_connection_new_for_address_sync(
      g_test_dbus_get_bus_address(test_bus),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(server, nullptr) << (error != nullptr ? error->message : "");
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
      "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
      "</method></interface></node>",
      nullptr);
  FakeFileManager fake;
  const GDBusInterfaceVTable vtable = {on_method_call, nullptr, nullptr, {}};
  const guint registration = g_dbus_connection_register_object(server, "/org/freedesktop/FileManager1",
                                                               info->interfaces[0], &vtable, &fake, nullptr, nullptr);
  ASSERT_NE(registration, 0u);
  GVariant* owned = g_dbus_connection_call_sync(
      server, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, &error);
  ASSERT_NE(owned, nullptr) << (error != nullptr ? error->message : "");
  g_variant_unref(owned);

  // The item's exact bytes go out: a name that is not UTF-8 beside its
  // look-alike that holds U+FFFD.
  const struct {
    std::string path, uri;
  } cases[] = {
      {"/tmp/tovrin reveal/\xE6\x96\x87\xE6\xA1\xA3.md", "file:///tmp/tovrin%20reveal/%E6%96%87%E6%A1%A3.md"},
      {"/tmp/tovrin reveal/a\xFF.md", "file:///tmp/tovrin%20reveal/a%FF.md"},
      {"/tmp/tovrin reveal/a\xEF\xBF\xBD.md", "file:///tmp/tovrin%20reveal/a%EF%BF%BD.md"},
  };
  for (const auto& c : cases) {
    fake.calls = 0;
    fake.uris.clear();
    expect_status(tovrin::commands::reveal_in_finder(c.path), {"", ""}, c.path);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (fake.calls == 0 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(fake.calls, 1);
    EXPECT_EQ(fake.uris, std::vector<std::string>{c.uri});
    EXPECT_EQ(fake.startup_id, "");
  }

  g_dbus_connection_unregister_object(server, registration);
  g_dbus_node_info_unref(info);
  g_dbus_connection_close_sync(server, nullptr, nullptr);
  g_object_unref(server);
  g_test_dbus_down(test_bus);
  g_object_unref(test_bus);
}

}  // namespace
