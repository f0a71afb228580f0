// The loopback server of the local-file URL service, spoken to over a real
// socket: who is admitted, and that its answers (ranges included) go out with
// exactly the bytes the rules chose.
#include <fw/localfile.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <glib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kOrigin = "tovrin://localhost";

struct HttpAnswer {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

// One request on a fresh connection, read to the end (the server is asked to
// close), with a receive timeout so a stuck server fails the test instead of
// hanging it.
HttpAnswer round_trip(int port, const std::string& request) {
  HttpAnswer answer;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_GE(fd, 0);
  // A 10-second receive timeout makes recv return -1 instead of blocking for good, which ends the
  // read loop below.
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ADD_FAILURE() << "cannot connect";
    ::close(fd);
    return answer;
  }
  std::size_t sent = 0;
  while (sent < request.size()) {
    // MSG_NOSIGNAL turns a peer that has already closed into an error return rather than a SIGPIPE
    // that would kill the whole test process.
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buf[65536];
  // Reads until the server closes (n == 0) or recv fails or times out; the request carries
  // "Connection: close", so a well-behaved answer ends with the close.
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    raw.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // The blank line after the headers; without it the answer is counted as incomplete and left with
  // status 0.
  const auto end = raw.find("\r\n\r\n");
  if (end == std::string::npos) {
    ADD_FAILURE() << "no complete answer: " << raw.substr(0, 200);
    return answer;
  }
  // The status is the number after the first space: for "HTTP/1.1 206 Partial Content", atoi reads
  // "206 Partial Content" and stops at the space, giving 206.
  answer.status = std::atoi(raw.c_str() + raw.find(' ') + 1);
  // Skips the status line so the loop starts at the first header.
  std::size_t line = raw.find("\r\n") + 2;
  while (line < end) {
    const auto next = raw.find("\r\n", line);
    // Each header line is split at its first colon; a repeated header name keeps only its last
    // value, since the map entry is overwritten.
    const std::string h = raw.substr(line, next - line);
    const auto colon = h.find(':');
    std::string name = h.substr(0, colon);
    // Names are lower-cased so lookups such as "content-range" work whatever case the server
    // writes them in.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string value = h.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    answer.headers[name] = value;
    line = next + 2;
  }
  // The body is the raw bytes after the blank line, with no decoding of any transfer encoding; the
  // tests compare it byte for byte.
  answer.body = raw.substr(end + 4);
  return answer;
}

std::string percent_encode_all(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // Only unreserved characters pass through; everything else, '/' included, becomes %XX, so
    // "/tmp/a b" turns into "%2Ftmp%2Fa%20b" and a whole path becomes one segment.
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

// Every answer, refusals included, forbids running as a page and sniffing.
void expect_guarded(HttpAnswer& a, const std::string& what) {
  // The header map's operator[] inserts an empty value for a missing header, so an absent header
  // fails these checks as "".
  EXPECT_EQ(a.headers["content-security-policy"], "sandbox") << what;
  EXPECT_EQ(a.headers["x-content-type-options"], "nosniff") << what;
}

// The server runs on its own thread's main context, as it would on the GTK
// main loop; the test talks to it from the test thread.
class LocalFileServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string base = fs::temp_directory_path().string();
    // A temp path with a dot-led component is replaced by /tmp, keeping dot-led names, which the
    // hidden-file case shows are refused, out of the test root.
    if (base.find("/.") != std::string::npos) base = "/tmp";
    std::string templ = base + "/tovrin-lfserver-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, which is why it is given the string's writable buffer.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    // The suite's shared values are heap objects behind static pointers, created here and deleted
    // in TearDownTestSuite; the root is canonical so that paths built from it have no symlinks or
    // relative parts.
    root_ = new fs::path(fs::canonical(templ));
    big_ = new std::string;
    // Larger than a few of the server's chunks, with bytes that show any shift.
    for (int i = 0; i < 700 * 1024 + 13; ++i) *big_ += static_cast<char>((i * 7 + i / 251) & 0xff);
    std::ofstream(*root_ / "big.mp4", std::ios::binary) << *big_;
    std::ofstream(*root_ / "notes.txt", std::ios::binary) << "hello";
    // The name holds a literal "%41"; url_path sends it as "%2541", so one decoding gives back
    // this name.
    std::ofstream(*root_ / "pct%41.txt", std::ios::binary) << "hello";  // decoded once: never "pctA.txt"
    std::ofstream(*root_ / ".hidden.txt", std::ios::binary) << "hidden";
    // 0xFF is not valid UTF-8, while EF BF BD is U+FFFD encoded; the two names differ only in
    // those bytes.
    std::ofstream(*root_ / "a\xFF.png", std::ios::binary) << "byte FF";
    std::ofstream(*root_ / "a\xEF\xBF\xBD.png", std::ios::binary) << "U+FFFD";

    // The promise carries the server's base URL from its thread, and ready.get() below blocks
    // until the server exists, so port and secret are known before any test runs.
    std::promise<std::string> started;
    auto ready = started.get_future();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // `started` is a local of SetUpTestSuite taken by reference; the thread uses it only for
    // set_value, which happens before ready.get() returns.
    thread_ = new std::thread([&started] {
      // Makes context_ this thread's default context, the one loop_ runs, before the server is
      // built.
      g_main_context_push_thread_default(context_);
      {
        fw::LocalFileScope scope;
        scope.enabled = true;
        // The scope allows every path, so each refusal in these tests comes from the server's
        // other rules rather than from the scope.
        scope.allow = {"**"};
        fw::localfile::Server server(scope, kOrigin);
        started.set_value(server.base_url());
        // Blocks until TearDownTestSuite posts the quit; the server is destroyed at the end of
        // this block, before the context is popped.
        g_main_loop_run(loop_);
      }
      g_main_context_pop_thread_default(context_);
    });
    base_ = new std::string(ready.get());
    // "http://127.0.0.1:PORT/SECRET/"
    const std::string prefix = "http://127.0.0.1:";
    ASSERT_EQ(base_->substr(0, prefix.size()), prefix);
    // atoi stops at the '/' after the port digits, so it yields just the port.
    port_ = std::atoi(base_->c_str() + prefix.size());
    const auto slash = base_->find('/', prefix.size());
    secret_ = new std::string(base_->substr(slash + 1, base_->size() - slash - 2));
  }

  static void TearDownTestSuite() {
    // The quit is queued on the server's own context, so g_main_loop_quit runs on the server
    // thread; only after join are the loop and context released.
    g_main_context_invoke(
        context_, [](gpointer) -> gboolean {
          g_main_loop_quit(loop_);
          return G_SOURCE_REMOVE;
        },
        nullptr);
    thread_->join();
    delete thread_;
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    std::error_code ec;
    fs::remove_all(*root_, ec);
    delete root_;
    delete big_;
    delete base_;
    delete secret_;
  }

  // The whole absolute path, its leading '/' included, is encoded into one segment after the
  // secret: "/SECRET/%2Ftmp%2F...".
  static std::string url_path(const std::string& file) { return "/" + *secret_ + "/" + percent_encode_all(file); }
  static std::string host() { return "127.0.0.1:" + std::to_string(port_); }
  static std::string request(const std::string& method, const std::string& target, const std::string& extra = "") {
    // "Connection: close" lets round_trip read to end of stream; extra headers must each end in
    // CRLF, and the final CRLF closes the header block.
    return method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n" + extra + "\r\n";
  }

  static fs::path* root_;
  static std::string* big_;
  static std::string* base_;
  static std::string* secret_;
  static int port_;
  static GMainContext* context_;
  static GMainLoop* loop_;
  static std::thread* thread_;
};
fs::path* LocalFileServer::root_ = nullptr;
std::string* LocalFileServer::big_ = nullptr;
std::string* LocalFileServer::base_ = nullptr;
std::string* LocalFileServer::secret_ = nullptr;
int LocalFileServer::port_ = 0;
GMainContext* LocalFileServer::context_ = nullptr;
GMainLoop* LocalFileServer::loop_ = nullptr;
std::thread* LocalFileServer::thread_ = nullptr;

TEST_F(LocalFileServer, BaseUrlHasALongRandomSecret) {
  // 32 hex digits are 32 × 4 = 128 bits.
  EXPECT_GE(secret_->size(), 32u);  // at least 128 bits in hex
  for (char c : *secret_) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << *secret_;
  EXPECT_EQ(*base_, "http://" + host() + "/" + *secret_ + "/");
}

TEST_F(LocalFileServer, AdmitsOnlyThePageWithTheSecretAndItsOwnHost) {
  const std::string notes = (*root_ / "notes.txt").string();
  std::string wrong_secret = *secret_;
  // Swapping the first character for one that is sure to differ gives a secret of the right length
  // and form that is still wrong.
  wrong_secret[0] = wrong_secret[0] == 'a' ? 'b' : 'a';
  struct Case {
    std::string what;
    std::string raw_request;
    int status;
  } cases[] = {
      {"the page's own request", request("GET", url_path(notes)), 200},
      {"a reload with a query", request("GET", url_path(notes) + "?v=3"), 200},
      {"a path written with plain slashes", request("GET", "/" + *secret_ + notes), 200},
      {"wrong secret", request("GET", "/" + wrong_secret + "/" + percent_encode_all(notes)), 404},
      {"no secret", request("GET", "/" + percent_encode_all(notes)), 404},
      {"secret without the slash", request("GET", "/" + *secret_), 404},
      {"another host name", "GET " + url_path(notes) + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port_) +
                                "\r\nConnection: close\r\n\r\n", 403},
      {"another loopback address", "GET " + url_path(notes) + " HTTP/1.1\r\nHost: 127.0.0.2:" +
                                       std::to_string(port_) + "\r\nConnection: close\r\n\r\n", 403},
      {"a name that is an escape itself", request("GET", url_path((*root_ / "pct%41.txt").string())), 200},
      {"no host at all", "GET " + url_path(notes) + " HTTP/1.0\r\n\r\n", 403},
      {"hidden file", request("GET", url_path((*root_ / ".hidden.txt").string())), 403},
      {"encoded parent component", request("GET", url_path((*root_ / "x").string() + "/../notes.txt")), 403},
      {"missing file", request("GET", url_path((*root_ / "missing.txt").string())), 404},
      {"a folder", request("GET", url_path(root_->string())), 404},
      {"malformed escape", request("GET", "/" + *secret_ + "/%2Ftmp%zz"), 400},
      {"another method", request("POST", url_path(notes), "Content-Length: 0\r\n"), 405},
  };
  // Each case uses its own connection, so one refusal cannot affect the next case.
  for (const Case& c : cases) {
    HttpAnswer a = round_trip(port_, c.raw_request);
    EXPECT_EQ(a.status, c.status) << c.what;
    expect_guarded(a, c.what);
    if (c.status == 200) {
      EXPECT_EQ(a.body, "hello") << c.what;
      EXPECT_EQ(a.headers["access-control-allow-origin"], kOrigin) << c.what;
      EXPECT_EQ(a.headers["content-type"], "text/plain; charset=utf-8") << c.what;
    } else {
      // Refusals of every status carry an empty body.
      EXPECT_EQ(a.body, "") << c.what;
    }
  }
}

TEST_F(LocalFileServer, SendsExactlyTheChosenBytes) {
  const std::string big = url_path((*root_ / "big.mp4").string());
  const std::string size = std::to_string(big_->size());
  struct Case {
    std::string range;  // empty: no Range header
    int status;
    std::size_t first, length;
    std::string content_range;
  } cases[] = {
      {"", 200, 0, big_->size(), ""},
      {"bytes=0-99", 206, 0, 100, "bytes 0-99/" + size},
      {"bytes=100000-600000", 206, 100000, 500001, "bytes 100000-600000/" + size},
      {"bytes=-10", 206, big_->size() - 10, 10, "bytes " + std::to_string(big_->size() - 10) + "-" +
                                                     std::to_string(big_->size() - 1) + "/" + size},
      {"bytes=5-2", 200, 0, big_->size(), ""},  // malformed: ignored, and not answered by anyone else
      {"bytes=99999999-", 416, 0, 0, "bytes */" + size},
  };
  // Ranges are inclusive: "bytes=100000-600000" covers 600000 - 100000 + 1 = 500001 bytes, and
  // "bytes=-10" is the last 10.
  for (const Case& c : cases) {
    HttpAnswer a = round_trip(port_, request("GET", big, c.range.empty() ? "" : "Range: " + c.range + "\r\n"));
    ASSERT_EQ(a.status, c.status) << c.range;
    expect_guarded(a, c.range);
    // A plain comparison inside EXPECT_TRUE keeps a mismatch from printing some 700 KB of data;
    // the message gives only the size received.
    EXPECT_TRUE(a.body == big_->substr(c.first, c.length)) << c.range << ": " << a.body.size() << " bytes";
    EXPECT_EQ(a.headers["content-length"], std::to_string(c.length)) << c.range;
    // An absent Content-Range is compared as "", which the cases use to mean no header is
    // expected.
    EXPECT_EQ(a.headers.count("content-range") ? a.headers["content-range"] : "", c.content_range) << c.range;
    EXPECT_EQ(a.headers["accept-ranges"], "bytes") << c.range;
  }
}

// The page writes a name that is not UTF-8 with its odd bytes as they are
// ("%FF"), and U+FFFD as its own three bytes: each URL names its own file.
TEST_F(LocalFileServer, LookAlikeNamesServeTheirOwnFiles) {
  const std::string folder = "/" + *secret_ + "/" + percent_encode_all(root_->string());
  const struct {
    std::string name, body;
  } cases[] = {{"a%FF.png", "byte FF"}, {"a%EF%BF%BD.png", "U+FFFD"}, {"a%FE.png", ""}};
  for (const auto& c : cases) {
    // The folder is fully encoded, but the name keeps its escapes as written, so "%FF" reaches the
    // server as a raw byte escape and is not re-encoded as "%25FF".
    HttpAnswer a = round_trip(port_, request("GET", folder + "%2F" + c.name));
    EXPECT_EQ(a.status, c.body.empty() ? 404 : 200) << c.name;
    EXPECT_EQ(a.body, c.body) << c.name;
  }
}

TEST_F(LocalFileServer, SeveralRangesAndHeadGoOutAsBuilt) {
  const std::string path = (*root_ / "big.mp4").string();
  fw::LocalFileScope scope;
  scope.enabled = true;
  scope.allow = {"**"};

  // Two ranges in one header call for a multipart answer rather than a single 206 slice.
  HttpAnswer multi = round_trip(port_, request("GET", url_path(path), "Range: bytes=0-9,400000-400009\r\n"));
  ASSERT_EQ(multi.status, 206);
  expect_guarded(multi, "several ranges");
  const std::string type = multi.headers["content-type"];
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u) << type;
  // The boundary is whatever follows the first '='; the expected body below is built from it.
  const std::string boundary = type.substr(type.find('=') + 1);
  // Each part has its own Content-Type and Content-Range, then the slice and a CRLF; the closing
  // delimiter ends in "--".
  const std::string expected = "--" + boundary + "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-9/" +
                               std::to_string(big_->size()) + "\r\n\r\n" + big_->substr(0, 10) + "\r\n--" + boundary +
                               "\r\nContent-Type: video/mp4\r\nContent-Range: bytes 400000-400009/" +
                               std::to_string(big_->size()) + "\r\n\r\n" + big_->substr(400000, 10) + "\r\n--" +
                               boundary + "--\r\n";
  EXPECT_TRUE(multi.body == expected);
  EXPECT_EQ(multi.headers["content-length"], std::to_string(expected.size()));

  // HEAD gives the same status and Content-Length as the matching GET, with no body.
  HttpAnswer head = round_trip(port_, request("HEAD", url_path(path)));
  EXPECT_EQ(head.status, 200);
  expect_guarded(head, "a head request");
  EXPECT_EQ(head.body, "");
  EXPECT_EQ(head.headers["content-length"], std::to_string(big_->size()));
  HttpAnswer head_range = round_trip(port_, request("HEAD", url_path(path), "Range: bytes=0-99\r\n"));
  EXPECT_EQ(head_range.status, 206);
  EXPECT_EQ(head_range.body, "");
  EXPECT_EQ(head_range.headers["content-length"], "100");
}

TEST_F(LocalFileServer, SurvivesClientsThatLeaveAndFilesThatShrink) {
  // A sparse file far larger than the socket buffers, so the answer is still
  // being written when the client leaves or the file is cut short.
  const fs::path sparse = *root_ / "sparse.mp4";
  // 256 MiB: far more than the socket buffers can hold, so the server is still sending when the
  // client acts.
  constexpr std::uintmax_t kSize = 256ull * 1024 * 1024;
  {
    std::ofstream(sparse, std::ios::binary).put('x');
    // Writing one byte and then extending the file leaves the rest as a hole, so the file takes
    // almost no disk space.
    fs::resize_file(sparse, kSize);
  }
  auto open_transfer = [](const std::string& raw_request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::send(fd, raw_request.data(), raw_request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(raw_request.size()));
    char buf[4096];
    // Waiting for the first bytes makes sure the transfer has begun before the client leaves or
    // the file is cut.
    EXPECT_GT(::recv(fd, buf, sizeof buf, 0), 0);
    return fd;
  };

  // The client hangs up after the first bytes.
  ::close(open_transfer(request("GET", url_path(sparse.string()))));

  // The file shrinks while it is sent: the connection is cut, even one kept
  // alive, so the client is not left waiting for bytes that no longer exist.
  const int fd = open_transfer("GET " + url_path(sparse.string()) + " HTTP/1.1\r\nHost: " + host() + "\r\n\r\n");
  // Cuts the file to 1 MiB while the server is still sending it.
  fs::resize_file(sparse, 1024 * 1024);
  std::uintmax_t received = 0;
  bool timed_out = false;
  char buf[65536];
  while (true) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // A timeout (EAGAIN or EWOULDBLOCK) would mean the server kept the connection open without
    // sending; a close shows up as n == 0.
    if (n < 0) timed_out = errno == EAGAIN || errno == EWOULDBLOCK;
    if (n <= 0) break;
    received += static_cast<std::uintmax_t>(n);
  }
  ::close(fd);
  EXPECT_FALSE(timed_out);
  // Fewer bytes than the original size arrive, since the answer stopped once the file shrank.
  EXPECT_LT(received, kSize);

  // And the server still answers.
  HttpAnswer after = round_trip(port_, request("GET", url_path((*root_ / "notes.txt").string())));
  // A later request still gets a full answer, so neither the client leaving nor the shrunk file
  // stopped the server.
  EXPECT_EQ(after.status, 200);
  EXPECT_EQ(after.body, "hello");
}

}  // namespace
