// The rules of the local-file URL service over a folder of real files: which
// paths are refused, what a ranged request returns, and the answer's headers.
#include <fw/localfile.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using fw::localfile::Request;
using fw::localfile::Response;

namespace {

// Every answer, refusals included, must echo this origin in Access-Control-Allow-Origin.
constexpr const char* kOrigin = "tovrin://localhost";

// Binary mode keeps the bytes exactly as given; empty content makes an empty file.
void write(const fs::path& p, const std::string& content) {
  std::ofstream(p, std::ios::binary) << content;
}

// A folder with visible and hidden files, links across the two, a folder and a
// named pipe. Lives in a folder whose own path has no hidden component.
class LocalFiles : public ::testing::Test {
 protected:
  // Built once for the whole suite, since the tests only read the folder.
  static void SetUpTestSuite() {
    std::string base = fs::temp_directory_path().string();
    // A "/." component in the temp path would make every file below it hidden under the
    // literal-dot rule, so /tmp is used instead.
    if (base.find("/.") != std::string::npos) base = "/tmp";
    std::string templ = base + "/tovrin-localfile-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so templ's own buffer is passed; null means no folder
    // was made.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    // Canonical, so paths built from root_ contain no links themselves and only the links made
    // below affect the outcome.
    root_ = new fs::path(fs::canonical(templ));
    const fs::path& r = *root_;
    video_.clear();
    // Bytes run 0 to 250 and repeat, so a slice taken from the wrong offset usually differs from
    // the expected one.
    for (int i = 0; i < 1000; ++i) video_ += static_cast<char>(i % 251);
    write(r / "notes.txt", "hello, local files\n");
    write(r / "picture.png", "\x89PNG fake");
    write(r / "movie.mp4", video_);
    write(r / "empty.txt", "");
    write(r / ".hidden.png", "hidden");
    write(r / "name with #?%.txt", "odd name");
    fs::create_directories(r / ".secret");
    write(r / ".secret" / "inner.png", "secret");
    fs::create_directories(r / "folder" / "sub");
    write(r / "folder" / "sub" / "deep.txt", "deep");
    // An absolute link into the hidden folder, reached through a visible name.
    fs::create_symlink(r / ".secret" / "inner.png", r / "folder" / "to-secret.png");
    // Relative link targets resolve against the link's own folder: this one to root/.secret, the
    // next to root/notes.txt.
    fs::create_symlink(".secret", r / "folder-link");  // a visible name for a hidden folder
    fs::create_symlink("../notes.txt", r / "folder" / "to-notes.txt");
    // Both dangling links point at missing files; the second into the hidden folder.
    fs::create_symlink("nowhere.txt", r / "dangling.txt");
    fs::create_symlink(".secret/missing.png", r / "dangling-hidden.png");
    // A named pipe is neither a regular file nor a folder.
    ASSERT_EQ(::mkfifo((r / "pipe").c_str(), 0600), 0);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing during teardown.
    fs::remove_all(*root_, ec);
    delete root_;
    root_ = nullptr;
  }

  // Allows every path, but with the literal-dot rule "**" never matches a hidden component, so
  // hidden files stay refused.
  static fw::LocalFileScope scope() {
    fw::LocalFileScope s;
    s.enabled = true;
    s.allow = {"**"};
    s.require_literal_leading_dot = true;
    return s;
  }
  // rel is joined as written, so ".." and NUL bytes reach serve unchanged.
  static std::string at(const std::string& rel) { return root_->string() + "/" + rel; }
  // Builds a request with an optional Range header and serves it under the default scope.
  static Response get(const std::string& path, std::optional<std::string> range = std::nullopt,
                      const std::string& method = "GET") {
    Request req;
    req.method = method;
    req.path = path;
    req.range = std::move(range);
    return fw::localfile::serve(req, scope(), kOrigin);
  }

  // A pointer so the path can be made after mkdtemp succeeds and freed in TearDownTestSuite.
  static fs::path* root_;
  static std::string video_;
};
fs::path* LocalFiles::root_ = nullptr;
std::string LocalFiles::video_;

// A relative path, a parent component, a NUL byte or a hidden component, even reached through a
// link, gives 403, which takes precedence over a missing target, as the dangling hidden link
// shows; a missing file, dangling link, folder or pipe gives 404.
TEST_F(LocalFiles, PathRulesDecideTheStatus) {
  struct Case {
    std::string what;
    std::string path;  // absolute
    int status;
    // Compared only when the status is 200.
    std::string body;  // checked for 200
  } cases[] = {
      {"visible file", at("notes.txt"), 200, "hello, local files\n"},
      {"visible file in a folder", at("folder/sub/deep.txt"), 200, "deep"},
      {"empty file", at("empty.txt"), 200, ""},
      {"odd characters in the name", at("name with #?%.txt"), 200, "odd name"},
      {"link to a visible file", at("folder/to-notes.txt"), 200, "hello, local files\n"},
      {"parent component", at("folder/../notes.txt"), 403, ""},
      {"parent component at the end", at("folder/sub/.."), 403, ""},
      {"parent component of a missing file", at("folder/../missing.txt"), 403, ""},
      {"hidden file", at(".hidden.png"), 403, ""},
      {"file in a hidden folder", at(".secret/inner.png"), 403, ""},
      {"missing file in a hidden folder", at(".secret/missing.png"), 403, ""},
      {"link into a hidden folder", at("folder/to-secret.png"), 403, ""},
      {"file under a link to a hidden folder", at("folder-link/inner.png"), 403, ""},
      {"dangling link into a hidden folder", at("dangling-hidden.png"), 403, ""},
      {"missing file", at("missing.txt"), 404, ""},
      {"dangling link", at("dangling.txt"), 404, ""},
      {"folder", at("folder"), 404, ""},
      {"named pipe", at("pipe"), 404, ""},
      {"interior NUL", at("notes.txt") + std::string(1, '\0') + ".png", 403, ""},
      {"NUL hiding a parent component", at("notes.txt") + std::string(1, '\0') + "/../x", 403, ""},
      {"relative path", "notes.txt", 403, ""},
      {"empty path", "", 403, ""},
      {"dot-dot-like name is no parent", at("notes.txt..x"), 404, ""},
  };
  for (const Case& c : cases) {
    const Response r = get(c.path);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.header("Access-Control-Allow-Origin").value_or(""), kOrigin) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(r.body_text(), c.body) << c.what;
    } else {
      // Refusals carry no body parts and a Content-Length of 0.
      EXPECT_TRUE(r.parts.empty()) << c.what;
      EXPECT_EQ(r.header("Content-Length").value_or(""), "0") << c.what;
    }
  }
}

// serve gets the decoded path, so %2e%2e becomes ".." and is refused like a written parent
// component.
TEST_F(LocalFiles, EncodedParentComponentsAreRefusedAfterDecoding) {
  // The rest of a URL after the secret, as the page or an attacker may write it.
  const std::string root_encoded = "%2F" + root_->string().substr(1);
  struct Case {
    std::string url_rest;
    int status;
  } cases[] = {
      {root_encoded + "%2Fnotes.txt", 200},
      {root_encoded + "%2Ffolder%2F%2e%2e%2Fnotes.txt", 403},
      {root_encoded + "%2Ffolder%2F%2E%2E%2Fnotes.txt", 403},
      {root_encoded + "/folder%2F..%2Fnotes.txt", 403},
      {root_encoded + "%2F%2ehidden.png", 403},
      {root_encoded + "%2Fname%20with%20%23%3F%25.txt", 200},
  };
  for (const Case& c : cases) {
    const auto decoded = fw::localfile::percent_decode(c.url_rest);
    ASSERT_TRUE(decoded) << c.url_rest;
    EXPECT_EQ(get(*decoded).status, c.status) << c.url_rest;
  }
}

// For 1000 bytes: "-10" is the last ten, 990-999; an end past the file is cut to 999; a start at
// 1000 or more, or "-0", gives 416; a malformed or overflowing header is ignored and the whole
// file sent with 200.
TEST_F(LocalFiles, RangesSelectExactlyTheAskedBytes) {
  struct Case {
    std::string range;
    int status;
    // Bytes first to last inclusive; used only for 206 and 200 answers.
    std::uint64_t first, last;  // for 206
  } cases[] = {
      {"bytes=0-99", 206, 0, 99},
      {"bytes=-10", 206, 990, 999},
      {"bytes=5-", 206, 5, 999},
      {"bytes=990-5000", 206, 990, 999},
      {"bytes=999-999", 206, 999, 999},
      {"bytes=-5000", 206, 0, 999},
      {" Bytes = 10-19 ", 206, 10, 19},
      {"bytes=0-1, 5000-6000", 206, 0, 1},  // only one part can be served
      {"bytes=1000-", 416, 0, 0},
      {"bytes=1000-2000", 416, 0, 0},
      {"bytes=-0", 416, 0, 0},
      {"bytes=5-2", 200, 0, 999},  // malformed: the whole file
      {"bytes=abc", 200, 0, 999},
      {"bytes=", 200, 0, 999},
      {"bytes=1-2-3", 200, 0, 999},
      {"items=0-9", 200, 0, 999},
      {"bytes=99999999999999999999999-", 200, 0, 999},
  };
  for (const Case& c : cases) {
    const Response r = get(at("movie.mp4"), c.range);
    ASSERT_EQ(r.status, c.status) << c.range;
    if (c.status == 416) {
      EXPECT_EQ(r.header("Content-Range").value_or(""), "bytes */1000") << c.range;
      EXPECT_TRUE(r.parts.empty()) << c.range;
      continue;
    }
    // The length is last - first + 1: 990 to 999 gives 10 bytes.
    const std::string want = video_.substr(c.first, c.last - c.first + 1);
    EXPECT_EQ(r.body_text(), want) << c.range;
    EXPECT_EQ(r.header("Content-Length").value_or(""), std::to_string(want.size())) << c.range;
    EXPECT_EQ(r.header("Content-Type").value_or(""), "video/mp4") << c.range;
    if (c.status == 206) {
      EXPECT_EQ(r.header("Content-Range").value_or(""),
                "bytes " + std::to_string(c.first) + "-" + std::to_string(c.last) + "/1000")
          << c.range;
    } else {
      // A whole-file 200 answer has no Content-Range.
      EXPECT_FALSE(r.header("Content-Range")) << c.range;
    }
  }
  // An empty file has no satisfiable range.
  EXPECT_EQ(get(at("empty.txt"), "bytes=0-").status, 416);
}

// The suffix "-3" resolves to 997-999; with several parts each carries its own Content-Range, so
// none appears at the top.
TEST_F(LocalFiles, SeveralRangesMakeAMultipartAnswer) {
  const Response r = get(at("movie.mp4"), "bytes=0-9, 500-504,-3");
  ASSERT_EQ(r.status, 206);
  const std::string type = r.header("Content-Type").value_or("");
  const std::string prefix = "multipart/byteranges; boundary=";
  ASSERT_EQ(type.substr(0, prefix.size()), prefix);
  const std::string boundary = type.substr(prefix.size());
  ASSERT_FALSE(boundary.empty());
  EXPECT_FALSE(r.header("Content-Range"));

  const std::string body = r.body_text();
  // Content-Length counts the whole multipart body, boundaries and part headers included.
  EXPECT_EQ(r.header("Content-Length").value_or(""), std::to_string(body.size()));
  const std::string expected =
      "--" + boundary + "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-9/1000\r\n\r\n" + video_.substr(0, 10) +
      "\r\n--" + boundary + "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 500-504/1000\r\n\r\n" +
      video_.substr(500, 5) + "\r\n--" + boundary +
      "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 997-999/1000\r\n\r\n" + video_.substr(997, 3) + "\r\n--" +
      boundary + "--\r\n";
  // Compared with == so a failure does not print the binary body.
  EXPECT_TRUE(body == expected);
  // The file's bytes are sent as spans of the file, not copied into the answer.
  std::size_t spans = 0;
  // The boundary and header texts are separate parts without spans, so only the three file ranges
  // count.
  for (const auto& part : r.parts) spans += part.span ? 1 : 0;
  EXPECT_EQ(spans, 3u);
}

// Types follow the file extension, and header lookup ignores case, as "content-type" shows.
TEST_F(LocalFiles, AnswersCarryTypeLengthAndCorsHeaders) {
  const std::pair<std::string, std::string> types[] = {
      {"picture.png", "image/png"},
      {"movie.mp4", "video/mp4"},
      {"notes.txt", "text/plain; charset=utf-8"},
      {"folder/to-notes.txt", "text/plain; charset=utf-8"},
  };
  for (const auto& [name, type] : types) {
    const Response r = get(at(name));
    ASSERT_EQ(r.status, 200) << name;
    EXPECT_EQ(r.header("content-type").value_or(""), type) << name;
    // file_size follows the link, so the link's length is that of notes.txt.
    EXPECT_EQ(r.header("Content-Length").value_or(""), std::to_string(fs::file_size(at(name)))) << name;
    EXPECT_EQ(r.header("Accept-Ranges").value_or(""), "bytes") << name;
    EXPECT_EQ(r.header("Access-Control-Allow-Origin").value_or(""), kOrigin) << name;
    const std::string exposed = r.header("Access-Control-Expose-Headers").value_or("");
    for (const char* h : {"Content-Range", "Content-Length", "Accept-Ranges", "Content-Type"}) {
      EXPECT_NE(exposed.find(h), std::string::npos) << name << " does not expose " << h;
    }
  }
  // The whole file goes out as one span of the file, never read into memory here.
  const Response video = get(at("movie.mp4"));
  // The whole file is one span from offset 0 of length 1000.
  ASSERT_EQ(video.parts.size(), 1u);
  ASSERT_TRUE(video.parts[0].span);
  EXPECT_EQ(video.parts[0].span->offset, 0u);
  EXPECT_EQ(video.parts[0].span->length, 1000u);
}

// HEAD must match GET's status, length and range headers for no range, one range and two, while
// sending no parts.
TEST_F(LocalFiles, HeadAnswersHeadersOnly) {
  for (const std::optional<std::string>& range : {std::optional<std::string>(), std::optional<std::string>("bytes=0-99"),
                                                  std::optional<std::string>("bytes=0-1,4-5")}) {
    const Response got = get(at("movie.mp4"), range, "GET");
    const Response head = get(at("movie.mp4"), range, "HEAD");
    EXPECT_EQ(head.status, got.status);
    EXPECT_TRUE(head.parts.empty());
    EXPECT_EQ(head.body_text(), "");
    EXPECT_EQ(head.header("Content-Length"), got.header("Content-Length"));
    EXPECT_EQ(head.header("Content-Range"), got.header("Content-Range"));
    EXPECT_EQ(head.header("Accept-Ranges").value_or(""), "bytes");
  }
  // Any method besides GET and HEAD gets 405, with Allow naming those two.
  EXPECT_EQ(get(at("notes.txt"), std::nullopt, "POST").status, 405);
  EXPECT_EQ(get(at("notes.txt"), std::nullopt, "POST").header("Allow").value_or(""), "GET, HEAD");
}

TEST_F(LocalFiles, ScopeDenialsAndAllowancesApply) {
  fw::LocalFileScope s = scope();
  s.deny = {root_->string() + "/folder/**"};
  Request req;
  req.path = at("folder/sub/deep.txt");
  EXPECT_EQ(fw::localfile::serve(req, s, kOrigin).status, 403);
  req.path = at("notes.txt");
  EXPECT_EQ(fw::localfile::serve(req, s, kOrigin).status, 200);
  s.deny.clear();
  s.allow = {root_->string() + "/*.png"};
  EXPECT_EQ(fw::localfile::serve(req, s, kOrigin).status, 403);
  req.path = at("picture.png");
  EXPECT_EQ(fw::localfile::serve(req, s, kOrigin).status, 200);
  s.enabled = false;
  EXPECT_EQ(fw::localfile::serve(req, s, kOrigin).status, 403);
}

// "*" and "?" never cross "/", and with the literal-dot rule neither "*", "?" nor "**" matches a
// leading dot of a component; a backslash makes the next character literal.
TEST(LocalFileGlob, PatternsMatchPaths) {
  struct Case {
    const char* pattern;
    const char* path;
    bool literal_dot;
    bool match;
  } cases[] = {
      {"**", "/home/me/a.png", true, true},
      {"**", "/", true, true},
      {"**", "/home/me/.cache/a.png", true, false},
      {"**", "/.hidden", true, false},
      {"**", "/home/me/.a.png", true, false},
      {"**", "/home/me/.cache/a.png", false, true},
      {"**", "/home/me/a.b.png", true, true},
      {"**", "/home/me/a./b", true, true},
      {"/home/*", "/home/me", true, true},
      {"/home/*", "/home/me/a", true, false},
      {"/home/*", "/home/.me", true, false},
      {"/home/.*", "/home/.me", true, true},
      {"/home/**/a.png", "/home/x/y/a.png", true, true},
      {"/home/**/a.png", "/home/x/.y/a.png", true, false},
      {"*.png", "a.png", true, true},
      {"*.png", "a.jpg", true, false},
      {"?x", ".x", true, false},
      {"?x", "ax", true, true},
      {"/a\\*b", "/a*b", true, true},
      {"/a\\*b", "/axb", true, false},
      {"/exact", "/exact", true, true},
      {"/exact", "/exact/more", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::localfile::glob_matches(c.pattern, c.path, c.literal_dot), c.match)
        << c.pattern << " vs " << c.path << (c.literal_dot ? " (literal dot)" : "");
  }
}

// Hex digits decode in either case and "+" stays as is; a "%" without two hex digits after it
// makes the whole input fail.
TEST(LocalFilePercentDecode, DecodesOrRejects) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"%2Fhome%2Fme%2Fa%20b.png", "/home/me/a b.png"},
      {"%2e%2e", ".."},
      {"%2E%2e", ".."},
      {"a+b", "a+b"},
      {"%E4%B8%AD", "\xE4\xB8\xAD"},
      {"", ""},
      {"%", std::nullopt},
      {"%2", std::nullopt},
      {"abc%", std::nullopt},
      {"%zz", std::nullopt},
      {"%g0", std::nullopt},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fw::localfile::percent_decode(in), out) << in;
  // The length is given because the literal would stop at the NUL; a decoded NUL is kept, and
  // serve refuses it.
  EXPECT_EQ(fw::localfile::percent_decode("a%00b"), std::string("a\0b", 3));
}

}  // namespace
