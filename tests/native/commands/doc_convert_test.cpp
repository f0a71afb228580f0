/*
 * Tests convert_doc_html, which runs the converter named by doc_converter_command from the search
 * path and returns its standard output as HTML, or an AppError. Most tests write a shell script
 * under the converter's name into a scratch folder and put that folder on PATH through SearchPath.
 * Each case thus sets the converter's output, error output, exit status and timing. Cases cover
 * the path check done before running, trimming of error text, details for silent failures, refusal
 * of files that are not regular, a timeout that kills and reaps what was started, and the private
 * picture folder. When the real converter is installed, a real document is converted too.
 */
#include "src/commands/doc_convert.hpp"
#include "tests/native/commands/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

namespace tovrin::commands {
namespace {

using testing::ScratchDir;
using testing::read_bytes;
using testing::write_bytes;

// Puts `dir` alone on the search path for the life of the object.
class SearchPath {
 public:
  // Notes whether PATH was set at all, so the destructor can put it back or unset it rather than
  // leave an empty value.
  explicit SearchPath(const std::string& dir) {
    if (const char* old = std::getenv("PATH")) old_ = old;
    ::setenv("PATH", dir.c_str(), 1);
  }
  ~SearchPath() {
    if (old_) ::setenv("PATH", old_->c_str(), 1);
    else ::unsetenv("PATH");
  }

 private:
  // Empty when PATH was unset before the object was made.
  std::optional<std::string> old_;
};

// A stand-in converter: a shell script named like the real one.
void write_converter(const ScratchDir& dir, const std::string& body) {
  // The script takes the name from the first element of doc_converter_command, so it matches
  // whatever program the code looks up.
  const std::string program = dir / doc_converter_command("x.doc", "/pictures").front();
  write_bytes(program, "#!/bin/sh\n" + body);
  ::chmod(program.c_str(), 0755);
}

// Keeps the system's folders behind `dir` on the search path, for stand-ins
// that use a few ordinary tools.
std::string ahead_of_system_path(const std::string& dir) {
  const char* system_path = std::getenv("PATH");
  // If PATH is unset, /usr/bin:/bin is used, so the scripts can still find printf, head, tr, cat
  // and kill.
  return dir + ":" + (system_path ? system_path : "/usr/bin:/bin");
}

// The list is the program, --dir= joined to the picture folder, and the path with its case kept. A
// script therefore sees the folder option as $1, the document as $2 and a count of 2 in $#.
TEST(DocConverterCommand, NamesTheProgramThePictureFolderAndThePathUnchanged) {
  EXPECT_EQ(doc_converter_command("/Docs/Report.DOC", "/tmp/p"),
            (std::vector<std::string>{"wvWare", "--dir=/tmp/p", "/Docs/Report.DOC"}));
}

// Only the script folder is on PATH, and the script would print and succeed, so an ok result would
// show it ran. A trailing space, a trailing slash, .docx, a bare "doc" and the empty path all fail
// the suffix check with docOnly.
TEST(ConvertDocHtml, RefusesPathsNotEndingInDoc) {
  ScratchDir bin;
  write_converter(bin, "echo should-not-run; exit 0\n");
  SearchPath path(bin.path());
  for (const char* p : {"a.docx", "a.txt", "doc", "", "a.doc ", "a.doc/", "a.do"}) {
    const auto result = convert_doc_html(p);
    ASSERT_FALSE(result.ok()) << p;
    EXPECT_EQ(result.error(), AppError::of("docOnly")) << p;
  }
}

// When html is set the conversion must succeed with that output; otherwise the result must be the
// error.
struct ConverterCase {
  const char* name;
  const char* script;  // body of the stand-in converter
  const char* path;
  std::optional<std::string> html;  // else the error below
  std::optional<AppError> error = {};
};

TEST(ConvertDocHtml, HandsBackOutputOrTheConvertersError) {
  // Output comes back untrimmed, and ".doc" alone passes the suffix check, as does REPORT.DOC in
  // upper case. A lone invalid byte becomes U+FFFD while a valid multi-byte character stays. Error
  // output counts only on failure, trimmed at both ends, and still counts when a signal ends the
  // script. The cat case shows that standard input gives end of file at once. The 3,000,000 bytes
  // on each stream can only finish if both pipes are drained together: a converter blocked on a
  // full error pipe would never close its output.
  const ConverterCase cases[] = {
      {"argument is the path as given; output untrimmed",
       "printf '<p>%s|%s</p>\\n\\n' \"$#\" \"$2\"\n", "/Some Dir/REPORT.DOC", "<p>2|/Some Dir/REPORT.DOC</p>\n\n"},
      {"a path of exactly .doc passes", "printf '[%s]' \"$2\"\n", ".doc", "[.doc]"},
      {"invalid UTF-8 becomes U+FFFD; error output ignored on success",
       "printf 'caf\\351 \\344\\270\\255' ; echo noise >&2\n", "a.doc", "caf\uFFFD \xE4\xB8\xAD"},
      {"no standard input", "cat; printf done\n", "a.doc", "done"},
      {"failure: error output trimmed", "printf '  boom \\n' >&2; exit 1\n", "a.doc", std::nullopt,
       AppError::with("docConvertFailed", "boom")},
      {"failure: Unicode white space trimmed too",
       "printf '\\342\\200\\203\\t bad file \\343\\200\\200\\n' >&2; exit 3\n", "a.doc", std::nullopt,
       AppError::with("docConvertFailed", "bad file")},
      {"ended by a signal", "echo dying >&2; kill -9 $$\n", "a.doc", std::nullopt,
       AppError::with("docConvertFailed", "dying")},
      {"large output on both streams does not stall",
       "head -c 3000000 /dev/zero | tr '\\0' e >&2; head -c 3000000 /dev/zero | tr '\\0' o; exit 0\n", "a.doc",
       std::string(3000000, 'o')},
  };
  for (const ConverterCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir bin;
    write_converter(bin, c.script);
    // The script folder goes first and the system folders after, since these scripts use ordinary
    // tools.
    SearchPath path(ahead_of_system_path(bin.path()));
    const auto result = convert_doc_html(c.path);
    if (c.html) {
      // On an unexpected failure the code and detail are printed, to show why.
      ASSERT_TRUE(result.ok()) << result.error().code << " " << result.error().detail.value_or("");
      EXPECT_EQ(result.value(), *c.html);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    }
  }
}

// A converter that fails without a word (or only white space) on its error
// output still gets a detail: why the file cannot be opened, that it is no
// Word document and how the converter ended, or how it ended.
TEST(ConvertDocHtml, SilentFailureSaysWhatItCan) {
  ScratchDir bin, docs;
  SearchPath path(ahead_of_system_path(bin.path()));
  // The program name used in the expected details.
  const std::string program = doc_converter_command("x.doc", "/pictures").front();
  // A readable file of plain text.
  write_bytes(docs / "notes.doc", "Plain notes\nsecond line\n");
  // word.doc and word2.doc begin with fixed leading bytes, eight and four of them. As the expected
  // details show, those files are judged Word documents and the text file is not.
  write_bytes(docs / "word.doc", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'));
  write_bytes(docs / "word2.doc", std::string("\xDB\xA5\x2D\x00", 4) + "rest");
  // A missing file gives the OS error from opening it. A readable file without those leading bytes
  // gives "not a Word document" with how the converter ended. Error output of white space only
  // counts as silent, and output on standard output does not make status 2 a success. A Word
  // document gives only the exit status, or the signal's number and name.
  const std::tuple<const char*, const char*, std::string, std::string> cases[] = {
      {"a missing file", "exit 255\n", docs / "missing.doc", "No such file or directory (os error 2)"},
      {"a text file", "exit 255\n", docs / "notes.doc", "not a Word document (" + program + " exited with status 255)"},
      {"white space only", "printf ' \\n\\t' >&2; printf '<html>'; exit 2\n", docs / "notes.doc",
       "not a Word document (" + program + " exited with status 2)"},
      {"a Word document", "exit 1\n", docs / "word.doc", program + " exited with status 1"},
      {"a Word 2 document", "exit 1\n", docs / "word2.doc", program + " exited with status 1"},
      {"a Word document, ended by a signal", "kill -SEGV $$\n", docs / "word.doc",
       program + " was ended by signal 11 (Segmentation fault)"},
  };
  for (const auto& [what, script, doc, detail] : cases) {
    SCOPED_TRACE(what);
    // The script in the same folder is replaced before each run.
    write_converter(bin, script);
    const auto result = convert_doc_html(doc);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::with("docConvertFailed", detail));
  }
}

TEST(ConvertDocHtml, RefusesAnythingButARegularFileWithoutRunningTheConverter) {
  ScratchDir bin, docs;
  write_converter(bin, "cat \"$2\"\n");  // a pipe would keep it reading for ever
  SearchPath path(ahead_of_system_path(bin.path()));
  write_bytes(docs / "real.doc", "<p>real</p>");
  ASSERT_EQ(::mkfifo((docs / "pipe.doc").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir((docs / "folder.doc").c_str(), 0755), 0);
  // /dev/null, reached through a link, is a device and is refused. link.doc reaches a regular file
  // and is converted, so the check looks at what a link reaches, not at the link.
  ASSERT_EQ(::symlink("/dev/null", (docs / "device.doc").c_str()), 0);
  ASSERT_EQ(::symlink((docs / "real.doc").c_str(), (docs / "link.doc").c_str()), 0);
  // Each expected Result holds either the error or the HTML, built from an AppError or a string.
  const std::pair<std::string, Result<std::string>> cases[] = {
      {"pipe.doc", AppError::with("docConvertFailed", "not a regular file")},
      {"folder.doc", AppError::with("docConvertFailed", "not a regular file")},
      {"device.doc", AppError::with("docConvertFailed", "not a regular file")},
      {"link.doc", std::string("<p>real</p>")},
  };
  for (const auto& [name, expected] : cases) {
    const auto result = convert_doc_html(docs / name);
    ASSERT_EQ(result.ok(), expected.ok()) << name;
    if (result.ok()) {
      EXPECT_EQ(result.value(), expected.value()) << name;
    } else {
      EXPECT_EQ(result.error(), expected.error()) << name;
    }
  }
}

// Whether process `pid` is gone or only waits to be reaped by someone else,
// allowing the kill a moment to land.
bool has_ended(const std::string& pid) {
  // Polls /proc/<pid>/stat up to 200 times, 10 ms apart (about 2 s). An empty read counts as the
  // process being gone. The state letter comes two bytes after the last ')', found with rfind
  // because the command name in parentheses may hold ')'. "Z" marks a process that has ended but
  // is not yet reaped.
  for (int i = 0; i < 200; ++i) {
    const std::string stat = read_bytes("/proc/" + pid + "/stat");
    const auto close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The iterator holds a descriptor of its own while counting, but it does so in both counts that
// are compared, so it cancels out.
std::size_t open_descriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(ConvertDocHtml, StopsAConverterThatDoesNotFinishInTime) {
  // First, the script sleeps with its pipes open. Second, it closes its output and keeps working,
  // so end of file on the pipes does not mean it has ended. Third, it exits at once with status 0,
  // while a background child keeps the inherited pipes open. Waiting for end of file or for the
  // script's exit is therefore not enough to finish in time.
  const std::pair<const char*, const char*> cases[] = {
      {"blocked with its output open", "sleep 60\n"},
      {"output closed, still at work", "exec >&- 2>&-; sleep 60\n"},
      {"a child of its own holds the output", "sleep 60 & echo $! > \"$HERE/child\"; exit 0\n"},
  };
  for (const auto& [what, body] : cases) {
    SCOPED_TRACE(what);
    ScratchDir bin, docs;
    // The script writes its own pid to "self" in the script folder, and the third case writes its
    // child's pid to "child", so the test can check both have ended.
    write_converter(bin, std::string("HERE=") + bin.path() + "\necho $$ > \"$HERE/self\"\n" + body);
    SearchPath path(ahead_of_system_path(bin.path()));
    write_bytes(docs / "a.doc", "x");
    // The count before the call, to compare with the count after.
    const std::size_t descriptors = open_descriptors();

    const auto started = std::chrono::steady_clock::now();
    // A 300 ms limit, which the error detail states as 0.3 s.
    const auto result = convert_doc_html(docs / "a.doc", std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::with("docConvertFailed", "the converter did not finish within 0.3 s"));
    // Far below the 60 s sleep, so the call did not wait for the script.
    EXPECT_LT(took, std::chrono::seconds(5));
    // The converter is reaped, whatever it started is killed with it, and
    // the pipes are closed.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // The pid is the first line the script wrote.
    const std::string self = read_bytes(bin / "self");
    ASSERT_FALSE(self.empty());
    EXPECT_TRUE(has_ended(self.substr(0, self.find('\n'))));
    const std::string child = read_bytes(bin / "child");
    // Only the third case writes a child pid.
    if (!child.empty()) {
      EXPECT_TRUE(has_ended(child.substr(0, child.find('\n'))));
    }
    // An equal count means the pipes were closed on the timeout path as well.
    EXPECT_EQ(open_descriptors(), descriptors);
  }
}

// The converter cannot be started here. That gives the code textutilFailed, not docConvertFailed,
// with the OS message for ENOENT.
TEST(ConvertDocHtml, ConverterNotOnTheSearchPath) {
  ScratchDir empty;
  SearchPath path(empty.path());
  const auto result = convert_doc_html("a.doc");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), AppError::with("textutilFailed", "No such file or directory (os error 2)"));
}

TEST(ConvertDocHtml, PicturesGoToAPrivateFolderRemovedAfterwards) {
  ScratchDir bin, docs, record;
  // The stand-in writes a picture where it is told to, and notes that folder.
  write_converter(bin, "dir=${1#--dir=}; echo picture > \"$dir/doc0.png\"; printf %s \"$dir\" > '" +
                           (record / "dir") + "'; printf '<img src=\"%s/doc0.png\">' \"$dir\"\n");
  SearchPath path(ahead_of_system_path(bin.path()));
  write_bytes(docs / "report.doc", "x");
  // Two runs check that the folder is made anew and removed each time.
  for (int run = 0; run < 2; ++run) {
    const auto result = convert_doc_html(docs / "report.doc");
    ASSERT_TRUE(result.ok()) << result.error().code << " " << result.error().detail.value_or("");
    const std::string used = read_bytes(record / "dir");
    // The folder name holds the expected prefix.
    EXPECT_NE(used.find("tovrin-doc-"), std::string::npos) << used;
    // The folder is gone once the call returns.
    EXPECT_FALSE(std::filesystem::exists(used)) << used;
    // Nothing is left beside report.doc in the document's folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(docs.path()), {}), 1);
  }
}

TEST(ConvertDocHtml, PathWithNulIsNeverCutShort) {
  ScratchDir bin;
  write_converter(bin, "echo ran; exit 0\n");
  SearchPath path(bin.path());
  // "a\0.doc" ends in .doc and passes the suffix check. Cut at the NUL it would name "a", so it is
  // refused with EINVAL before the script, which would succeed, can run.
  const auto result = convert_doc_html(std::string("a\0.doc", 6));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), AppError::with("textutilFailed", "Invalid argument (os error 22)"));
}

// tests/fixtures/legacy-word.doc was made from a three-line text file
// ("Tovrin fixture", an empty line, "Hello from a legacy Word file. 你好，世界。")
// with the office suite's headless converter to the "MS Word 97" format.
TEST(ConvertDocHtml, ConvertsARealDocument) {
  // Skipped when the real converter is not on the search path.
  if (std::system("command -v wvWare >/dev/null 2>&1") != 0) GTEST_SKIP() << "wvWare is not installed";
  const auto result = convert_doc_html(std::string(TOVRIN_SOURCE_DIR) + "/tests/fixtures/legacy-word.doc");
  ASSERT_TRUE(result.ok()) << result.error().code << " " << result.error().detail.value_or("");
  EXPECT_NE(result.value().find("<html"), std::string::npos);
  EXPECT_NE(result.value().find("Tovrin fixture"), std::string::npos);
  EXPECT_NE(result.value().find("Hello from a legacy Word file. 你好，世界。"), std::string::npos);
}

// wv's converter writes nothing to its error output for a file it cannot
// read, and ends with status 255.
TEST(ConvertDocHtml, TheRealConvertersFailuresSayWhy) {
  // Skipped when the real converter is not on the search path.
  if (std::system("command -v wvWare >/dev/null 2>&1") != 0) GTEST_SKIP() << "wvWare is not installed";
  ScratchDir dir;
  std::string noise(4096, '\0');
  // 4096 bytes from a fixed formula. As the expected detail shows, their start is not taken for a
  // Word document.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
  write_bytes(dir / "noise.doc", noise);
  write_bytes(dir / "notes.doc", "Old notes, saved as plain text.\n");
  const std::pair<std::string, std::string> cases[] = {
      {"missing.doc", "No such file or directory (os error 2)"},
      {"noise.doc", "not a Word document (wvWare exited with status 255)"},
      {"notes.doc", "not a Word document (wvWare exited with status 255)"},
  };
  for (const auto& [name, detail] : cases) {
    const auto result = convert_doc_html(dir / name);
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error(), AppError::with("docConvertFailed", detail)) << name;
  }
}

// ASCII white space, including \v and \f, is trimmed, as are NBSP, EM SPACE, IDEOGRAPHIC SPACE,
// PARAGRAPH SEPARATOR and NEL. A zero-width space inside is kept, since it is not white space.
// Empty input stays empty.
TEST(TrimUnicodeSpace, TrimsBothEnds) {
  const std::pair<std::string, std::string> cases[] = {
      {"  boom \n", "boom"},
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"\u00A0\u2003x y\u3000\u2029", "x y"},
      {"\u0085a\u200Bb\u0085", "a\u200Bb"},  // U+200B is not white space
      {"中文", "中文"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode_space(in), out) << in;
}

}  // namespace
}  // namespace tovrin::commands
