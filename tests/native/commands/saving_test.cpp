// Saves that a crash cannot corrupt: a save cut short at any point leaves the
// document old or new, or, where it must be written in place, leaves a record
// from which its new text comes back; a save is answered only once it is on
// disk; and a document keeps its names, owner, permissions and extended
// attributes whichever way it is written.
#include "src/commands/documents.hpp"
#include "src/commands/save_journal.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tovrin::commands {
namespace {

using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

constexpr uid_t kNobody = 65534;

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

struct stat stat_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::string xattr_of(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

// An access ACL granting the user 4321 read and write, in the form the kernel
// keeps it in the attribute "system.posix_acl_access".
std::string acl_granting_user_4321() {
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  const Entry entries[] = {{0x01, 6, 0xFFFFFFFF}, {0x02, 6, 4321}, {0x04, 4, 0xFFFFFFFF}, {0x10, 6, 0xFFFFFFFF},
                           {0x20, 4, 0xFFFFFFFF}};
  std::string blob(4, '\0');
  const std::uint32_t version = 2;
  std::memcpy(blob.data(), &version, 4);
  for (const Entry& e : entries) blob.append(reinterpret_cast<const char*>(&e), sizeof e);
  return blob;
}

// What a document is, as the tests compare it before and after a save: the
// text of its file, and everything about it that a save must keep.
struct Looks {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  nlink_t links;
  std::string user_attribute;
  std::string acl;
  bool operator==(const Looks&) const = default;
};

Looks looks_of(const std::string& file) {
  const struct stat st = stat_of(file);
  return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777), st.st_nlink,
          xattr_of(file, "user.tovrin-test"), xattr_of(file, "system.posix_acl_access")};
}

std::ostream& operator<<(std::ostream& out, const Looks& l) {
  return out << "{uid " << l.uid << ", gid " << l.gid << ", mode " << std::oct << l.mode << std::dec << ", links "
             << l.links << ", user attribute \"" << l.user_attribute << "\", acl " << l.acl.size() << " bytes}";
}

// A document to save: the path the page knows, the file behind it, the names
// its folder holds, and whether the save runs as the unprivileged user.
struct Document {
  std::string path;
  std::string file;
  std::set<std::string> names;
  bool as_nobody = false;
};

// The kinds of document, each arranged in `d` with `text`, and whether a save
// must write it in place (true) or replaces it whole (false).
struct Kind {
  const char* name;
  bool in_place;
  std::function<Document(const ScratchDir&, const std::string&)> arrange;
};

// Gives `file` an owner, a mode and extended attributes that a new file would not have.
void dress(const std::string& file, uid_t uid, gid_t gid, mode_t mode) {
  ASSERT_EQ(::chown(file.c_str(), uid, gid), 0);
  ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  ASSERT_EQ(::setxattr(file.c_str(), "user.tovrin-test", "kept", 4, 0), 0);
  const std::string acl = acl_granting_user_4321();
  ASSERT_EQ(::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all = {
      {"a plain file owned by another user", false,
       [](const ScratchDir& d, const std::string& text) {
         write_bytes(d / "doc.md", text);
         dress(d / "doc.md", 1234, 5678, 04640);
         return Document{d / "doc.md", d / "doc.md", {"doc.md"}};
       }},
      {"a link, written through to its target", false,
       [](const ScratchDir& d, const std::string& text) {
         write_bytes(d / "target.md", text);
         dress(d / "target.md", 1234, 5678, 0600);
         ::symlink("target.md", (d / "link.md").c_str());
         return Document{d / "link.md", d / "target.md", {"link.md", "target.md"}};
       }},
      {"a file with two names", true,
       [](const ScratchDir& d, const std::string& text) {
         write_bytes(d / "doc.md", text);
         dress(d / "doc.md", 1234, 5678, 0644);
         ::link((d / "doc.md").c_str(), (d / "other name.md").c_str());
         return Document{d / "doc.md", d / "doc.md", {"doc.md", "other name.md"}};
       }},
      {"a file in a folder its user cannot write", true,
       [](const ScratchDir& d, const std::string& text) {
         write_bytes(d / "doc.md", text);
         ::chown((d / "doc.md").c_str(), kNobody, kNobody);
         return Document{d / "doc.md", d / "doc.md", {"doc.md"}, true};
       }},
      {"a file whose group its user cannot give", true,
       [](const ScratchDir& d, const std::string& text) {
         ::chown(d.path().c_str(), kNobody, kNobody);
         write_bytes(d / "doc.md", text);
         ::chown((d / "doc.md").c_str(), kNobody, 0);
         ::chmod((d / "doc.md").c_str(), 0664);
         return Document{d / "doc.md", d / "doc.md", {"doc.md"}, true};
       }},
  };
  return all;
}

// A folder for the records of saves, which the unprivileged user may write.
struct Journal {
  ScratchDir dir;
  Journal() { ::chown(dir.path().c_str(), kNobody, kNobody); }
  const std::string& path() const { return dir.path(); }
};

// Starts a child process that saves `content` to the document and exits: 0
// when the save succeeded, 1 when it failed, 100 when it could not become the
// unprivileged user.
pid_t start_save(const Document& doc, const std::string& content, const std::string& journal) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (doc.as_nobody && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(100);
    ::_exit(write_document(doc.path, content, std::nullopt, journal).ok() ? 0 : 1);
  }
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Puts `text` back into the document's file, keeping the file itself.
void put_back(const std::string& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of a document that a save rewrites\n";
  return text;
}

TEST(SavesCutShort, LeaveTheOldTextTheNewTextOrARecordThatGivesTheNewTextBack) {
  const std::string old_text = numbered_lines(60000);  // about 2.6 MB
  // One edit moves every byte after the first, as typing at the start does;
  // the other removes the first line. A mix of old and new is never either.
  const std::string edits[] = {"Q" + old_text, old_text.substr(old_text.find('\n') + 1)};
  constexpr int kKillsPerKind = 60;
  const unsigned seed = std::random_device()();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);

  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    ScratchDir dir;
    Journal journal;
    const Document doc = kind.arrange(dir, old_text);
    const Looks looks = looks_of(doc.file);

    // How long a whole save takes here: the kills land anywhere within it.
    auto longest = std::chrono::microseconds(0);
    for (int i = 0; i < 3; ++i) {
      put_back(doc.file, old_text);
      const auto start = std::chrono::steady_clock::now();
      const int status = wait_for(start_save(doc, edits[i % 2], journal.path()));
      longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start));
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an uninterrupted save succeeds: " << status;
      ASSERT_EQ(read_bytes(doc.file), edits[i % 2]);
    }

    int old_kept = 0, new_written = 0, given_back = 0;
    for (int kill = 0; kill < kKillsPerKind; ++kill) {
      const std::string& wanted = edits[kill % 2];
      put_back(doc.file, old_text);
      const pid_t pid = start_save(doc, wanted, journal.path());
      std::this_thread::sleep_for(std::chrono::microseconds(
          std::uniform_int_distribution<std::int64_t>(0, longest.count())(random)));
      ::kill(pid, SIGKILL);
      wait_for(pid);

      const std::string now = read_bytes(doc.file);
      const std::vector<InterruptedSave> taken = take_interrupted_saves(journal.path());
      SCOPED_TRACE("kill " + std::to_string(kill) + ": " + std::to_string(now.size()) + " bytes, " +
                   std::to_string(taken.size()) + " taken");
      if (now == wanted) {
        ++new_written;
        EXPECT_TRUE(taken.empty());
      } else {
        // The old text, or (written in place) part of each: either way the
        // record gives the new text back, when the save had begun.
        if (now == old_text) {
          ++old_kept;
        } else {
          EXPECT_TRUE(kind.in_place) << "a document replaced whole is never part old, part new";
        }
        if (now != old_text || !taken.empty()) {
          ++given_back;
          ASSERT_EQ(taken.size(), 1u);
          EXPECT_EQ(taken[0].path, doc.path);
          EXPECT_TRUE(taken[0].text == wanted) << "the text given back is the whole new text";
          EXPECT_EQ(taken[0].identity, read_document(doc.path).value().identity);
        }
      }
      EXPECT_EQ(names_in(dir.path()), doc.names) << "no temporary file is left beside the document";
      EXPECT_TRUE(names_in(journal.path()).empty()) << "no record is left once taken";
      EXPECT_EQ(looks_of(doc.file), looks);
      if (::testing::Test::HasFailure()) break;
    }
    std::printf("  %s: %d kills kept the old text, %d left the new text, %d gave the new text back\n", kind.name,
                old_kept, new_written, given_back);
    EXPECT_GT(old_kept + given_back, 0) << "some kills land before the save is done";
  }
}

TEST(Saving, KeepsNamesOwnerPermissionsAndExtendedAttributes) {
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    ScratchDir dir;
    Journal journal;
    const Document doc = kind.arrange(dir, "old text\n");
    const Looks looks = looks_of(doc.file);
    const ino_t inode = stat_of(doc.file).st_ino;

    const int status = wait_for(start_save(doc, "new text\n", journal.path()));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_bytes(doc.path), "new text\n");
    EXPECT_EQ(looks_of(doc.file), looks);
    EXPECT_EQ(names_in(dir.path()), doc.names);
    EXPECT_TRUE(names_in(journal.path()).empty());
    // Written in place, it is the same file; replaced, a new one.
    EXPECT_EQ(stat_of(doc.file).st_ino == inode, kind.in_place);
    if (doc.path != doc.file) {
      EXPECT_TRUE(S_ISLNK(stat_of(doc.path).st_mode));
    }
    for (const std::string& name : doc.names) {
      if (dir / name != doc.path && dir / name != doc.file) {
        EXPECT_EQ(read_bytes(dir / name), "new text\n") << name;
      }
    }
  }
}

// ---- flushing ----

// The system calls of one save made in a child process, as strace writes them
// with each descriptor's path (-y), or nullopt when strace cannot be run here.
std::optional<std::vector<std::string>> traced_save(const Document& doc, const std::string& content,
                                                    const std::string& journal, const std::string& log) {
  int go[2];
  if (::pipe(go) != 0) return std::nullopt;
  const pid_t saver = ::fork();
  if (saver == 0) {
    ::close(go[1]);
    char byte;
    // Waits until strace follows it.
    if (::read(go[0], &byte, 1) != 1) ::_exit(2);
    ::_exit(write_document(doc.path, content, std::nullopt, journal).ok() ? 0 : 1);
  }
  ::close(go[0]);
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    const std::string pid = std::to_string(saver);
    ::execlp("strace", "strace", "-qq", "-y", "-o", log.c_str(), "-e",
             "trace=openat,write,pwrite64,fsync,fdatasync,ftruncate,fallocate,rename,renameat,renameat2,unlinkat",
             "-p", pid.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // strace follows the saver once the saver's status names it as its tracer.
  const std::string status_path = "/proc/" + std::to_string(saver) + "/status";
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool traced = false;
  while (!traced && std::chrono::steady_clock::now() < give_up) {
    int tracer_status = 0;
    if (::waitpid(tracer, &tracer_status, WNOHANG) == tracer) break;  // strace ended: not available
    std::ifstream status(status_path);
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("TracerPid:") && std::stoi(line.substr(10)) != 0) traced = true;
    }
    if (!traced) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  (void)::write(go[1], "g", 1);
  ::close(go[1]);
  const int saved = wait_for(saver);
  if (!traced) return std::nullopt;
  wait_for(tracer);
  EXPECT_TRUE(WIFEXITED(saved) && WEXITSTATUS(saved) == 0) << saved;
  std::vector<std::string> calls;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) calls.push_back(line);
  return calls;
}

// The index of the first call at or after `from` that matches `pattern`, or -1.
int find_call(const std::vector<std::string>& calls, const std::string& pattern, int from = 0) {
  const std::regex re(pattern);
  for (int i = std::max(from, 0); i < static_cast<int>(calls.size()); ++i) {
    if (std::regex_search(calls[i], re)) return i;
  }
  return -1;
}

int find_last_call(const std::vector<std::string>& calls, const std::string& pattern) {
  const std::regex re(pattern);
  for (int i = static_cast<int>(calls.size()) - 1; i >= 0; --i) {
    if (std::regex_search(calls[i], re)) return i;
  }
  return -1;
}

std::string quoted(const std::string& text) { return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)"); }

TEST(Saving, IsAnsweredOnlyOnceItsBytesAreFlushed) {
  ScratchDir dir, logs;
  Journal journal;
  const std::string journal_dir = quoted(journal.path());

  // Replaced whole: the new file is flushed before it takes the document's
  // name, and the folder after; the record of the new file before it exists.
  {
    const Document doc = kinds()[0].arrange(dir, "old text\n");
    const auto calls = traced_save(doc, "new text\n", journal.path(), logs / "replace.log");
    if (!calls) GTEST_SKIP() << "strace cannot follow a process here";
    std::string log;
    for (const auto& call : *calls) log += call + "\n";
    SCOPED_TRACE(log);
    const std::string temp = quoted(dir.path()) + R"(/\.tovrin-save-[0-9a-f]{8}-doc\.md)";
    const int record_flushed = find_call(*calls, "^fdatasync\\(\\d+<" + journal_dir + "/[0-9a-f]+\\.part>");
    const int record_named = find_call(*calls, "^rename(at2?)?\\(.*\\.part.*\\.save", record_flushed);
    const int journal_flushed = find_call(*calls, "^fsync\\(\\d+<" + journal_dir + ">", record_named);
    const int temp_made =
        find_call(*calls, "^openat\\(\\d+<" + quoted(dir.path()) + R"(>, "\.tovrin-save-[0-9a-f]{8}-doc\.md", .*O_CREAT)");
    const int temp_written = find_call(*calls, "^pwrite64\\(\\d+<" + temp + ">", temp_made);
    const int temp_flushed = find_call(*calls, "^fsync\\(\\d+<" + temp + ">", temp_written);
    const int renamed = find_call(*calls, "^rename(at2?)?\\(.*tovrin-save-[0-9a-f]{8}-doc\\.md.*\"doc\\.md\"", temp_flushed);
    const int folder_flushed = find_call(*calls, "^fsync\\(\\d+<" + quoted(dir.path()) + ">", renamed);
    const int record_removed = find_call(*calls, "^unlinkat\\(.*\\.save", folder_flushed);
    EXPECT_GE(record_flushed, 0);
    EXPECT_GT(journal_flushed, record_named);
    EXPECT_GT(record_named, record_flushed);
    EXPECT_GT(temp_made, journal_flushed) << "the record is on disk before the new file exists";
    EXPECT_GT(temp_flushed, temp_written);
    EXPECT_GT(renamed, temp_flushed) << "the new file is on disk before it takes the document's name";
    EXPECT_GT(folder_flushed, renamed) << "the folder is flushed after the rename";
    EXPECT_GT(record_removed, folder_flushed);
    EXPECT_EQ(find_call(*calls, "^(pwrite64|write|ftruncate)\\(\\d+<" + quoted(doc.file) + ">"), -1)
        << "the document itself is never written";
  }

  // Written in place: the record with the whole text is flushed, with its
  // folder, before the first byte of the document changes; the document is
  // flushed before the record goes.
  {
    ScratchDir linked;
    const Document doc = kinds()[2].arrange(linked, "old text\n");
    const auto calls = traced_save(doc, "new text, longer\n", journal.path(), logs / "in-place.log");
    if (!calls) GTEST_SKIP() << "strace cannot follow a process here";
    std::string log;
    for (const auto& call : *calls) log += call + "\n";
    SCOPED_TRACE(log);
    const std::string document = quoted(doc.file);
    const int record_written = find_call(*calls, "^write\\(\\d+<" + journal_dir + "/[0-9a-f]+\\.part>.*new text, longer");
    const int record_flushed = find_call(*calls, "^fdatasync\\(\\d+<" + journal_dir + "/[0-9a-f]+\\.part>", record_written);
    const int record_named = find_call(*calls, "^rename(at2?)?\\(.*\\.part.*\\.save", record_flushed);
    const int journal_flushed = find_call(*calls, "^fsync\\(\\d+<" + journal_dir + ">", record_named);
    const int first_change = find_call(*calls, "^(pwrite64|write|ftruncate)\\(\\d+<" + document + ">");
    const int last_change = find_last_call(*calls, "^(pwrite64|write|ftruncate)\\(\\d+<" + document + ">");
    const int document_flushed = find_call(*calls, "^f(data)?sync\\(\\d+<" + document + ">", last_change);
    const int record_removed = find_call(*calls, "^unlinkat\\(.*\\.save", document_flushed);
    EXPECT_GE(record_written, 0);
    EXPECT_GT(record_flushed, record_written);
    EXPECT_GT(record_named, record_flushed);
    EXPECT_GT(journal_flushed, record_named);
    EXPECT_GT(first_change, journal_flushed) << "the record is on disk before the document changes";
    EXPECT_GT(document_flushed, last_change) << "the document is flushed after its last change";
    EXPECT_GT(record_removed, document_flushed) << "the record goes only once the document is on disk";
  }
}

// ---- failed saves ----

// Runs `work` in a child process whose files may grow to `limit` bytes at
// most (a write beyond fails with EFBIG instead of ending the process).
int with_file_size_limit(rlim_t limit, const std::function<int()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit bound = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0) ::_exit(100);
    ::_exit(work());
  }
  const int status = wait_for(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Saving, AFailedSaveLeavesTheBytesAndTheIdentityAsTheyWere) {
  const std::string old_text(64 * 1024, 'o');
  const std::string new_text(256 * 1024, 'n');
  for (const Kind& kind : {kinds()[0], kinds()[2]}) {
    SCOPED_TRACE(kind.name);
    // Files may not grow beyond the old text's size.
    {
      ScratchDir dir;
      Journal journal;
      const Document doc = kind.arrange(dir, old_text);
      const std::string identity = read_document(doc.path).value().identity;
      const int code = with_file_size_limit(old_text.size() + 4096, [&] {
        const auto written = write_document(doc.path, new_text, identity, journal.path());
        if (written.ok()) return 1;
        return written.error() == AppError::with_errno("writeFailed", EFBIG) ? 0 : 2;
      });
      EXPECT_EQ(code, 0);
      EXPECT_EQ(read_bytes(doc.file), old_text);
      EXPECT_EQ(read_document(doc.path).value().identity, identity);
      EXPECT_EQ(names_in(dir.path()), doc.names);
      EXPECT_TRUE(names_in(journal.path()).empty());
    }
    // The document on a full disk, its records elsewhere (so that a save in
    // place gets as far as the document itself).
    {
      ScratchDir dir;
      Journal journal;
      const std::string mount_point = dir / "small";
      ::mkdir(mount_point.c_str(), 0755);
      if (::mount("tovrin-test", mount_point.c_str(), "tmpfs", 0, "size=512k") != 0) {
        GTEST_SKIP() << "cannot mount a small file system here";
      }
      struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
      } unmount{mount_point};
      // The same kind of document, made on the small file system.
      const std::string file = mount_point + "/doc.md";
      write_bytes(file, old_text);
      if (kind.in_place) ::link(file.c_str(), (mount_point + "/other name.md").c_str());
      std::ofstream(mount_point + "/filler", std::ios::binary) << std::string(1024 * 1024, 'f');
      const std::string identity = read_document(file).value().identity;

      const auto first = write_document(file, new_text, identity, journal.path());
      ASSERT_FALSE(first.ok());
      EXPECT_EQ(first.error(), AppError::with_errno("writeFailed", ENOSPC));
      EXPECT_EQ(read_bytes(file), old_text);
      EXPECT_EQ(read_document(file).value().identity, identity) << "the next save asks nothing";
      EXPECT_TRUE(names_in(journal.path()).empty());

      // With room again, the save expecting the same identity goes through.
      ::unlink((mount_point + "/filler").c_str());
      const auto second = write_document(file, new_text, identity, journal.path());
      ASSERT_TRUE(second.ok()) << second.error().code;
      EXPECT_EQ(read_bytes(file), new_text);
    }
  }
}

// ---- taking records back ----

// Leaves the record that a save cut short would leave: made in a child process
// that ends without removing it. Answers the record's name.
std::string leave_record(const std::string& saves, const std::function<Result<SaveRecord>()>& make) {
  const std::set<std::string> before = names_in(saves);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const Result<SaveRecord> record = make();
    ::_exit(record.ok() ? 0 : 1);
  }
  EXPECT_EQ(wait_for(pid), 0);
  for (const std::string& name : names_in(saves)) {
    if (!before.contains(name)) return name;
  }
  ADD_FAILURE() << "no record was left";
  return {};
}

TEST(TakeInterruptedSaves, GivesBackTheNewTextOfDocumentsThatDoNotHoldItAndForgetsTheRest) {
  ScratchDir dir;
  Journal journal;
  const std::string& saves = journal.path();
  write_bytes(dir / "mixed.md", "new head, old tail");
  write_bytes(dir / "written.md", "all new");
  write_bytes(dir / "twice.md", "old");
  const std::string odd_name = dir / "caf\xE9.md";  // not UTF-8: paths cross as bytes
  write_bytes(odd_name, "old");
  write_bytes(dir / ".tovrin-save-0123abcd-doc.md", "a temporary file a save left");
  write_bytes(dir / ".tovrin-save-not-recorded.md", "not ours to remove");

  leave_record(saves, [&] { return SaveRecord::in_place(saves, dir / "mixed.md", "all new text"); });
  leave_record(saves, [&] { return SaveRecord::in_place(saves, dir / "written.md", "all new"); });
  const std::string older = leave_record(saves, [&] { return SaveRecord::in_place(saves, dir / "twice.md", "first"); });
  leave_record(saves, [&] { return SaveRecord::in_place(saves, dir / "twice.md", "second"); });
  // The first of the two records of one document was made a minute earlier.
  struct stat made {};
  ASSERT_EQ(::stat((saves + "/" + older).c_str(), &made), 0);
  const struct timespec earlier[2] = {made.st_atim, {made.st_mtim.tv_sec - 60, made.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (saves + "/" + older).c_str(), earlier, 0), 0);
  leave_record(saves, [&] { return SaveRecord::in_place(saves, odd_name, "new"); });
  leave_record(saves, [&] { return SaveRecord::replacing(saves, dir / "doc.md", dir / ".tovrin-save-0123abcd-doc.md"); });
  // A record cut short while it was written, and one that is not a record.
  write_bytes(saves + "/00000000000000aa.part", "tovrin-save 1\nin-place\n");
  write_bytes(saves + "/00000000000000bb.save", "something else");
  // A save under way in this process.
  write_bytes(dir / "busy.md", "old");
  auto busy = SaveRecord::in_place(saves, dir / "busy.md", "being written");
  ASSERT_TRUE(busy.ok());

  std::vector<InterruptedSave> taken = take_interrupted_saves(saves);
  std::sort(taken.begin(), taken.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].path, odd_name);
  EXPECT_EQ(taken[0].text, "new");
  EXPECT_EQ(taken[1].path, dir / "mixed.md");
  EXPECT_EQ(taken[1].text, "all new text");
  EXPECT_EQ(taken[1].identity, read_document(dir / "mixed.md").value().identity);
  EXPECT_EQ(taken[2].path, dir / "twice.md");
  EXPECT_EQ(taken[2].text, "second") << "the newest record of a document counts";

  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"mixed.md", "written.md", "twice.md", "caf\xE9.md",
                                                         ".tovrin-save-not-recorded.md", "busy.md"}));
  EXPECT_EQ(names_in(saves).size(), 1u) << "only the record of the save under way is left";
  EXPECT_TRUE(take_interrupted_saves(saves).empty()) << "each record is taken once";
  EXPECT_TRUE(take_interrupted_saves(dir / "no such folder").empty());
}

}  // namespace
}  // namespace tovrin::commands
