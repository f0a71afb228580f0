/*
 * Tests reading and writing documents. read_markdown_file has an order of checks, a test for
 * binary files and an optional byte bound; is_office_document decides which files skip that test.
 * write_file writes in place, keeping its save records in journal(). With read_document and
 * write_document, the identity a read returns must still match the file for a later write to go
 * ahead. Each case builds files, links, FIFOs and folders in a fresh ScratchDir and compares the
 * AppError code and OS message returned. Some tests need root: one drops to an unprivileged user
 * in a child process, and one mounts a small tmpfs and is skipped when it cannot.
 */
#include "src/commands/documents.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <functional>
#include <optional>
#include <string>

namespace tovrin::commands {
namespace {

using testing::read_bytes;
using testing::ScratchDir;
using testing::write_bytes;

// size bytes of 'a' with a single NUL at index nul_at, which must be below size.
std::string bytes_with_nul_at(std::size_t size, std::size_t nul_at) {
  std::string s(size, 'a');
  s[nul_at] = '\0';
  return s;
}

std::string to_string(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

ino_t inode_of(const std::string& path) {
  // Zero-filled, so a failed stat fails the test and gives inode 0.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

// lstat sees the link itself, not its target.
bool is_link(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// True for a dangling link too, since the link itself exists.
bool exists_no_follow(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The names in the folder `dir`.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Where the saves of these tests keep their records.
const std::string& journal() {
  // Static, so one folder lasts the whole run. The save records stay out of each case's folder,
  // which lets names_in see only the document.
  static const ScratchDir dir;
  return dir.path();
}

// ---- reading ----

struct ReadCase {
  const char* name;
  std::function<std::string(const ScratchDir&)> arrange;  // returns the path to read
  std::optional<AppError> error;                          // else the file's bytes come back
  std::string bytes = {};
};

// Access errors (ENOENT, ENOTDIR, EINVAL for a NUL) come first as accessFailed. A folder, even
// through a link, gives pathIsDirFile. A FIFO or character device fails at once with readFailed
// rather than blocking. Other bytes come back unchanged: a BOM, Latin-1 and CRLF are not
// converted. The binary test covers only bytes 0 to 8191, so a NUL at 8191 fails and a first NUL
// at 8192 passes. Neither .doc nor a.xlsx.bak is exempt.
TEST(ReadMarkdownFile, ChecksInOrderAndTestsForBinaryFiles) {
  const std::string enoent = "No such file or directory (os error 2)";
  const std::string bom_and_latin1 = "\xEF\xBB\xBFna\xEFve caf\xE9\r\n\xE4\xB8\xAD";
  const ReadCase cases[] = {
      {"missing file", [](const ScratchDir& d) { return d / "nope.md"; },
       AppError::with("accessFailed", enoent)},
      {"dangling link",
       [](const ScratchDir& d) {
         ::symlink((d / "gone.md").c_str(), (d / "l.md").c_str());
         return d / "l.md";
       },
       AppError::with("accessFailed", enoent)},
      {"below a file",
       [](const ScratchDir& d) {
         write_bytes(d / "f.md", "x");
         return d / "f.md/x.md";
       },
       AppError::with("accessFailed", "Not a directory (os error 20)")},
      {"interior NUL never reads the file before it",
       [](const ScratchDir& d) {
         write_bytes(d / "a.md", "text");
         // The path is not cut to "a.md", which exists; it is refused with EINVAL, and "text" is
         // never read.
         return d / std::string("a.md\0.md", 8);
       },
       AppError::with("accessFailed", "Invalid argument (os error 22)")},
      {"folder", [](const ScratchDir& d) { return d.path(); }, AppError::of("pathIsDirFile")},
      {"link to a folder",
       [](const ScratchDir& d) {
         ::mkdir((d / "sub").c_str(), 0755);
         ::symlink((d / "sub").c_str(), (d / "lsub").c_str());
         return d / "lsub";
       },
       AppError::of("pathIsDirFile")},
      {"FIFO answers at once",
       [](const ScratchDir& d) {
         ::mkfifo((d / "pipe.md").c_str(), 0644);
         return d / "pipe.md";
       },
       AppError::with("readFailed", "Invalid argument (os error 22)")},
      {"character device", [](const ScratchDir&) { return std::string("/dev/zero"); },
       AppError::with("readFailed", "Invalid argument (os error 22)")},
      {"empty file",
       [](const ScratchDir& d) {
         write_bytes(d / "e.md", "");
         return d / "e.md";
       },
       std::nullopt, ""},
      {"bytes exactly as stored",
       [&](const ScratchDir& d) {
         write_bytes(d / "t.md", bom_and_latin1);
         return d / "t.md";
       },
       std::nullopt, bom_and_latin1},
      {"through a link",
       [](const ScratchDir& d) {
         write_bytes(d / "t.md", "# hi\n");
         ::symlink("t.md", (d / "l.md").c_str());
         return d / "l.md";
       },
       std::nullopt, "# hi\n"},
      {"NUL at byte 0",
       [](const ScratchDir& d) {
         write_bytes(d / "b.md", bytes_with_nul_at(10, 0));
         return d / "b.md";
       },
       AppError::of("binaryFile")},
      {"NUL at byte 8191",
       [](const ScratchDir& d) {
         write_bytes(d / "b.md", bytes_with_nul_at(9000, 8191));
         return d / "b.md";
       },
       AppError::of("binaryFile")},
      {"first NUL at byte 8192",
       [](const ScratchDir& d) {
         write_bytes(d / "b.md", bytes_with_nul_at(9000, 8192));
         return d / "b.md";
       },
       std::nullopt, bytes_with_nul_at(9000, 8192)},
      {".doc is not exempt",
       [](const ScratchDir& d) {
         write_bytes(d / "old.doc", bytes_with_nul_at(100, 3));
         return d / "old.doc";
       },
       AppError::of("binaryFile")},
      {"office extension only at the very end",
       [](const ScratchDir& d) {
         write_bytes(d / "a.xlsx.bak", bytes_with_nul_at(100, 3));
         return d / "a.xlsx.bak";
       },
       AppError::of("binaryFile")},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const auto result = read_markdown_file(c.arrange(dir));
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result.ok()) << result.error().code;
      EXPECT_EQ(to_string(result.value()), c.bytes);
    }
  }
}

// Each name ends in an office extension, in any case, even after Chinese characters. The
// 20000-byte file holds a NUL at 5 and ten more at the end, and it still comes back whole.
TEST(ReadMarkdownFile, OfficeDocumentsSkipTheBinaryTest) {
  const std::string bytes = bytes_with_nul_at(20000, 5) + std::string(10, '\0');
  for (const char* name : {"a.docx", "REPORT.XLSX", "sheet.XLS", "deck.pptx", "Mixed.DocX", "中文.xls"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    write_bytes(dir / name, bytes);
    const auto result = read_markdown_file(dir / name);
    ASSERT_TRUE(result.ok()) << result.error().code;
    EXPECT_EQ(to_string(result.value()), bytes);
  }
}

TEST(ReadMarkdownFile, ReadsNoMoreThanTheBoundFromTheStart) {
  const std::string text = "# head\n" + std::string(100, 'x') + "\n";  // 108 bytes
  struct BoundCase {
    const char* name;
    std::optional<std::uint64_t> bound;
    std::size_t expected;
  };
  // A bound at or above the 108 bytes gives the whole file, even 65537. A bound of 10 gives the
  // first 10 bytes, and 0 gives an empty result, not an error.
  const BoundCase cases[] = {
      {"no bound reads all", std::nullopt, text.size()},
      {"a bound beyond the file reads all", text.size() + 1, text.size()},
      {"a bound equal to the file reads all", text.size(), text.size()},
      {"a smaller bound reads the start", 10, 10},
      {"a bound of one chunk and a byte", 65537, text.size()},
      {"a bound of nothing reads nothing", 0, 0},
  };
  ScratchDir dir;
  write_bytes(dir / "a.md", text);
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = read_markdown_file(dir / "a.md", c.bound);
    ASSERT_TRUE(result.ok()) << result.error().code;
    EXPECT_EQ(to_string(result.value()), text.substr(0, c.expected));
  }
}

TEST(ReadMarkdownFile, ABoundKeepsAHugeSparseFileOutOfMemory) {
  // 4 GiB that take no room on disk: read whole, they would not fit in memory.
  ScratchDir dir;
  const std::string path = dir / "huge.txt";
  write_bytes(path, std::string(70000, 'a'));
  // Truncating to 4 GiB extends the file with a hole that reads as zero bytes. A bound of 70001
  // thus gives the 70000 'a's and then one NUL. That NUL lies past byte 8191, so the binary test
  // does not catch it.
  ASSERT_EQ(::truncate(path.c_str(), off_t{4} << 30), 0);
  const auto result = read_markdown_file(path, 70001);
  ASSERT_TRUE(result.ok()) << result.error().code;
  EXPECT_EQ(result.value().size(), 70001u);
  EXPECT_EQ(to_string(result.value()), std::string(70000, 'a') + '\0');
}

// Among the cases, .docx, .xlsx, .xls and .pptx match at the very end in any case, and ".xls"
// alone counts. .doc, .xlsm and .ppt do not, nor a bare "docx" or a name with a trailing slash.
TEST(IsOfficeDocument, ComparesTheLowerCasedEnd) {
  const std::pair<const char*, bool> cases[] = {
      {"a.docx", true},   {"A.DOCX", true}, {"x.xlsx", true}, {"x.Xls", true}, {"p.pptx", true},
      {".xls", true},     {"a.doc", false}, {"a.xlsm", false}, {"docx", false}, {"a.docx/", false},
      {"a.ppt", false},   {"", false},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(is_office_document(path), expected) << path;
}

// ---- writing ----

struct WriteCase {
  const char* name;
  std::function<std::string(const ScratchDir&)> arrange;  // returns the path to write
  std::string content;
  std::optional<AppError> error;
  std::function<void(const ScratchDir&)> verify;
};

// A write never makes a missing file or the target of a dangling link. A NUL in the path gives
// EINVAL and leaves the file before it alone. A folder, even through a link, gives pathIsDirWrite.
// A FIFO with no reader fails at once with ENXIO. Shorter text cuts the file and leaves nothing
// beside it. Through a link the target changes and the link stays. Mode, link count and inode are
// kept, so the file is written in place and not replaced. /dev/null accepts the bytes.
TEST(WriteFile, ChecksInOrderAndWritesExactBytes) {
  const std::string enoent = "No such file or directory (os error 2)";
  const std::string chinese_crlf = "第一行\r\n第二行\r\n";
  // Set by the arrange of the hard-link case and read by its verify, both by reference; each case
  // arranges before it verifies.
  ino_t inode = 0;
  const WriteCase cases[] = {
      {"missing file is never created", [](const ScratchDir& d) { return d / "new.md"; }, "x",
       AppError::with("accessFailed", enoent),
       [](const ScratchDir& d) { EXPECT_FALSE(exists_no_follow(d / "new.md")); }},
      {"dangling link does not create its target",
       [](const ScratchDir& d) {
         ::symlink("target.md", (d / "l.md").c_str());
         return d / "l.md";
       },
       "x", AppError::with("accessFailed", enoent),
       [](const ScratchDir& d) { EXPECT_FALSE(exists_no_follow(d / "target.md")); }},
      {"interior NUL leaves the file before it alone",
       [](const ScratchDir& d) {
         write_bytes(d / "a.md", "old");
         return d / std::string("a.md\0x", 6);
       },
       "new", AppError::with("accessFailed", "Invalid argument (os error 22)"),
       [](const ScratchDir& d) { EXPECT_EQ(read_bytes(d / "a.md"), "old"); }},
      {"folder", [](const ScratchDir& d) { return d.path(); }, "x", AppError::of("pathIsDirWrite"), nullptr},
      {"link to a folder",
       [](const ScratchDir& d) {
         ::mkdir((d / "sub").c_str(), 0755);
         ::symlink("sub", (d / "lsub").c_str());
         return d / "lsub";
       },
       "x", AppError::of("pathIsDirWrite"), nullptr},
      {"FIFO without a reader fails at once",
       [](const ScratchDir& d) {
         ::mkfifo((d / "p.md").c_str(), 0644);
         return d / "p.md";
       },
       "x", AppError::with("writeFailed", "No such device or address (os error 6)"), nullptr},
      {"longer text replaces a short file",
       [](const ScratchDir& d) {
         write_bytes(d / "a.md", "short");
         return d / "a.md";
       },
       chinese_crlf, std::nullopt,
       [&](const ScratchDir& d) { EXPECT_EQ(read_bytes(d / "a.md"), chinese_crlf); }},
      {"shorter text cuts the file to its length, and nothing is left beside it",
       [&](const ScratchDir& d) {
         write_bytes(d / "a.md", std::string(100000, 'z'));
         return d / "a.md";
       },
       "tiny\n", std::nullopt,
       [&](const ScratchDir& d) {
         EXPECT_EQ(read_bytes(d / "a.md"), "tiny\n");
         EXPECT_EQ(names_in(d.path()), std::set<std::string>{"a.md"});
       }},
      {"empty text leaves an empty file",
       [](const ScratchDir& d) {
         write_bytes(d / "a.md", "something");
         return d / "a.md";
       },
       "", std::nullopt, [](const ScratchDir& d) { EXPECT_EQ(read_bytes(d / "a.md"), ""); }},
      {"through a link: the target changes, the link stays",
       [&](const ScratchDir& d) {
         write_bytes(d / "t.md", "old target text");
         ::symlink("t.md", (d / "l.md").c_str());
         return d / "l.md";
       },
       "new", std::nullopt,
       [&](const ScratchDir& d) {
         EXPECT_TRUE(is_link(d / "l.md"));
         EXPECT_EQ(std::filesystem::read_symlink(d / "l.md"), "t.md");
         EXPECT_EQ(read_bytes(d / "t.md"), "new");
         EXPECT_EQ(names_in(d.path()), (std::set<std::string>{"l.md", "t.md"}));
       }},
      {"permissions and hard links are kept: the file is written in place",
       [&](const ScratchDir& d) {
         write_bytes(d / "a.md", "one");
         ::chmod((d / "a.md").c_str(), 0640);
         ::link((d / "a.md").c_str(), (d / "b.md").c_str());
         inode = inode_of(d / "a.md");
         return d / "a.md";
       },
       "two", std::nullopt,
       [&](const ScratchDir& d) {
         struct stat st {};
         ASSERT_EQ(::stat((d / "a.md").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0640u);
         EXPECT_EQ(st.st_nlink, 2u);
         EXPECT_EQ(st.st_ino, inode);
         EXPECT_EQ(read_bytes(d / "b.md"), "two");
       }},
      {"a character device is written like a stream", [](const ScratchDir&) { return std::string("/dev/null"); },
       "discarded", std::nullopt, nullptr},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    // Each case has its own folder. verify runs after both failing and succeeding writes.
    const Status result = write_file(c.arrange(dir), c.content, journal());
    if (c.error) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      EXPECT_TRUE(result.ok()) << result.error().code << " " << result.error().detail.value_or("");
    }
    if (c.verify) c.verify(dir);
  }
}

// ---- writing only over the file that was read ----

// Moves the file's modification time one second on, as a write a moment later does.
void touch_later(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // utimensat takes the access time first and the modification time second; the access time is
  // kept.
  const struct timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct IdentityCase {
  const char* name;
  // Given the path read (d / "doc.md"), changes things on disk after the read.
  std::function<void(const ScratchDir&)> after_read;
  std::optional<AppError> error;  // else "mine" is written
  std::function<void(const ScratchDir&)> verify;
};

// Refused with fileChanged: a link to another file in place of the document; appended text; a
// same-length rewrite a second later; and a file of the same bytes moved into place by rename, so
// equal content and length are not enough. In each, what is on disk is kept. A missing file gives
// the usual accessFailed and nothing is made.
TEST(WriteDocument, WritesOnlyOverTheFileAsItWasRead) {
  const std::string enoent = "No such file or directory (os error 2)";
  const IdentityCase cases[] = {
      {"the same file is written", [](const ScratchDir&) {}, std::nullopt,
       [](const ScratchDir& d) { EXPECT_EQ(read_bytes(d / "doc.md"), "mine"); }},
      {"replaced by a link to a file elsewhere: refused, that file intact",
       [](const ScratchDir& d) {
         write_bytes(d / "elsewhere.md", "precious");
         ::unlink((d / "doc.md").c_str());
         ::symlink((d / "elsewhere.md").c_str(), (d / "doc.md").c_str());
       },
       AppError::of("fileChanged"),
       [](const ScratchDir& d) {
         EXPECT_EQ(read_bytes(d / "elsewhere.md"), "precious");
         EXPECT_TRUE(is_link(d / "doc.md"));
       }},
      {"content appended: refused, the appended content kept",
       [](const ScratchDir& d) { std::ofstream(d / "doc.md", std::ios::binary | std::ios::app) << " and more"; },
       AppError::of("fileChanged"),
       [](const ScratchDir& d) { EXPECT_EQ(read_bytes(d / "doc.md"), "original and more"); }},
      {"rewritten with the same length later: refused",
       [](const ScratchDir& d) {
         write_bytes(d / "doc.md", "ORIGINAL");
         touch_later(d / "doc.md");
       },
       AppError::of("fileChanged"), [](const ScratchDir& d) { EXPECT_EQ(read_bytes(d / "doc.md"), "ORIGINAL"); }},
      {"replaced by a copy of the same bytes (another editor's save by rename): refused",
       [](const ScratchDir& d) {
         write_bytes(d / "doc.md.new", "original");
         ::rename((d / "doc.md.new").c_str(), (d / "doc.md").c_str());
       },
       AppError::of("fileChanged"), [](const ScratchDir& d) { EXPECT_EQ(read_bytes(d / "doc.md"), "original"); }},
      {"missing: the usual error, nothing made", [](const ScratchDir& d) { ::unlink((d / "doc.md").c_str()); },
       AppError::with("accessFailed", enoent), [](const ScratchDir& d) { EXPECT_FALSE(exists_no_follow(d / "doc.md")); }},
  };
  // Each case runs twice, the second time with doc.md a link to target.md.
  for (const bool linked : {false, true}) {
    for (const IdentityCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (linked ? " (read through a link)" : ""));
      ScratchDir dir;
      // Read through a link, the identity is that of the link's target, which
      // the write reaches the same way.
      const std::string file = linked ? dir / "target.md" : dir / "doc.md";
      write_bytes(file, "original");
      if (linked) {
        ASSERT_EQ(::symlink(file.c_str(), (dir / "doc.md").c_str()), 0);
      }
      const auto read = read_document(dir / "doc.md");
      ASSERT_TRUE(read.ok());
      c.after_read(dir);

      // The identity from the read is what the write must still find.
      const auto written = write_document(dir / "doc.md", "mine", read.value().identity, journal());
      if (c.error) {
        ASSERT_FALSE(written.ok());
        EXPECT_EQ(written.error(), *c.error);
        // verify runs only for refused writes; a successful write is checked below.
        if (c.verify) c.verify(dir);
        continue;
      }
      ASSERT_TRUE(written.ok()) << written.error().code;
      EXPECT_EQ(read_bytes(file), "mine");
      EXPECT_EQ(is_link(dir / "doc.md"), linked);
      // The identity answered is the file's now: a read gives the same, and a
      // second save over it goes through.
      EXPECT_EQ(written.value(), read_document(dir / "doc.md").value().identity);
      // The identity the write returned lets the next save through without another read.
      EXPECT_TRUE(write_document(dir / "doc.md", "mine again", written.value(), journal()).ok());
      EXPECT_EQ(read_bytes(file), "mine again");
    }
  }
}

// With nullopt the identity check is skipped and the file is overwritten whatever it holds.
TEST(WriteDocument, WithoutAnExpectedIdentityWritesWhateverTheFileHolds) {
  ScratchDir dir;
  write_bytes(dir / "doc.md", "changed by someone else");
  const auto written = write_document(dir / "doc.md", "mine", std::nullopt, journal());
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(read_bytes(dir / "doc.md"), "mine");
  EXPECT_EQ(written.value(), read_document(dir / "doc.md").value().identity);
  // An identity that names no file never matches.
  EXPECT_EQ(write_document(dir / "doc.md", "x", std::string(), journal()).error(), AppError::of("fileChanged"));
  EXPECT_EQ(read_bytes(dir / "doc.md"), "mine");
}

// Runs `work` in a child process as the unprivileged user "nobody" and returns
// its exit status (tests run as root, which no permission stops).
int run_as_nobody(const std::function<int()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first: once the user is no longer root, the group cannot be changed. Exit 100
    // reports that the switch failed. _exit ends the child without running the parent's exit
    // handlers or flushing stdio buffers copied by fork.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
    ::_exit(work());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 200 when the child did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(WriteFile, ReadOnlyFileIsLeftUnchanged) {
  ScratchDir dir;
  const std::string path = dir / "ro.md";
  write_bytes(path, "keep me");
  ::chmod(path.c_str(), 0444);
  // Mode 0444 stops only an unprivileged user. The child returns 1 if the write went through, 2 if
  // the error differs from EACCES, and 0 if it matches.
  const int code = run_as_nobody([&] {
    const Status result = write_file(path, "overwritten", journal());
    if (result.ok()) return 1;
    if (result.error() != AppError::with("writeFailed", "Permission denied (os error 13)")) return 2;
    return 0;
  });
  ASSERT_NE(code, 100) << "cannot switch to an unprivileged user";
  EXPECT_EQ(code, 0);
  EXPECT_EQ(read_bytes(path), "keep me");
}

// A full disk must fail before the old contents are touched.
TEST(WriteFile, FullDiskKeepsTheOldContents) {
  ScratchDir dir;
  const std::string mount_point = dir / "small";
  ::mkdir(mount_point.c_str(), 0755);
  // Mounting needs privilege, so the test is skipped where it is refused.
  if (::mount("tovrin-test", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  const std::string path = mount_point + "/doc.md";
  // 8 KiB of old text, then a filler meant to use up the rest of the 64 KiB.
  const std::string old_text(8 * 1024, 'o');
  write_bytes(path, old_text);
  // Fill what is left of the disk.
  write_bytes(mount_point + "/filler", std::string(256 * 1024, 'f'));

  // 48 KiB no longer fits, so the write fails with ENOSPC. The old 8 KiB being intact shows that
  // room is made sure of before the old bytes are touched.
  const Status result = write_file(path, std::string(48 * 1024, 'n'), journal());
  // Read before unmounting, since the file lives on the mount.
  const std::string after = read_bytes(path);
  ::umount2(mount_point.c_str(), MNT_DETACH);

  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), AppError::with("writeFailed", "No space left on device (os error 28)"));
  EXPECT_EQ(after, old_text);
}

}  // namespace
}  // namespace tovrin::commands
