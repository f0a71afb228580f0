// The rules of the local-file URL service, kept apart from the HTTP server so
// they can be tested without sockets: which paths may be served, and what the
// answer to a (possibly ranged) request is.
#include <fw/localfile.hpp>
#include <fw/assets.hpp>
#include <fwcore/pictures.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <variant>

namespace fw::localfile {

namespace {

// ASCII-only lower-casing that ignores the locale; bytes outside A–Z pass through unchanged, so
// UTF-8 bytes compare exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Case-insensitive ASCII equality, used for the "bytes" unit and for header names; texts of
// different lengths fail at once.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Gives the value of one hex digit in either case, or -1 so callers can reject the escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// --- glob ------------------------------------------------------------------

class GlobMatcher {
 public:
  // The memo has one slot per pair of pattern position and path position, ends included, all
  // unknown at first. For a 5-character pattern and a 7-character path that is 6×8 = 48 slots.
  GlobMatcher(std::string_view pattern, std::string_view path, bool literal_leading_dot)
      : pat_(pattern), path_(path), dot_(literal_leading_dot),
        memo_((pattern.size() + 1) * (path.size() + 1), kUnknown) {}

  bool run() { return match(0, 0); }

 private:
  // Marks a memo slot not yet computed; computed slots hold 0 or 1.
  static constexpr signed char kUnknown = -1;

  // A wildcard may not consume the "." that begins a component.
  bool wildcard_may_take(std::size_t i) const {
    // With the flag on, a wildcard cannot take the "." of ".git" at the start of the path or after
    // "/", as in "a/.git". A "." later in a component, as in "a.txt", may still be taken.
    return !(dot_ && path_[i] == '.' && (i == 0 || path_[i - 1] == '/'));
  }

  bool match(std::size_t p, std::size_t s) {
    // Row-major index into the memo. Each pair is computed at most once, so patterns like "*a*a*a"
    // cost no more than the table size.
    signed char& slot = memo_[p * (path_.size() + 1) + s];
    if (slot == kUnknown) slot = compute(p, s) ? 1 : 0;
    return slot == 1;
  }

  bool compute(std::size_t p, std::size_t s) {
    // Once the pattern is used up, it is a match only if the path is used up too.
    if (p == pat_.size()) return s == path_.size();
    const char c = pat_[p];
    if (c == '*') {
      std::size_t q = p;
      while (q < pat_.size() && pat_[q] == '*') ++q;
      const bool crosses_folders = q - p >= 2;  // "**"
      // Tries each split point, starting with an empty take: the stars take path[s..k), and the
      // rest of the pattern must match from k.
      for (std::size_t k = s;; ++k) {
        if (match(q, k)) return true;
        if (k == path_.size()) return false;
        // Stopping at a "/" (or at a guarded leading dot) ends the search, because any longer take
        // would include it.
        if (!crosses_folders && path_[k] == '/') return false;
        if (!wildcard_may_take(k)) return false;
      }
    }
    // Every remaining non-star pattern character needs one path character.
    if (s == path_.size()) return false;
    if (c == '?') {
      return path_[s] != '/' && wildcard_may_take(s) && match(p + 1, s + 1);
    }
    std::size_t lit = p;
    if (c == '\\' && p + 1 < pat_.size()) lit = p + 1;  // an escaped character stands for itself
    // A backslash at the very end of the pattern has nothing to escape, so it matches a backslash.
    return pat_[lit] == path_[s] && match(lit + 1, s + 1);
  }

  std::string_view pat_, path_;
  bool dot_;
  std::vector<signed char> memo_;
};

// --- ranges ----------------------------------------------------------------

struct ByteRange {
  std::uint64_t first, last;  // inclusive
};
// The header is disregarded, and the whole file is answered with 200.
struct IgnoreRange {};
// Every asked range starts past the end of the file, or the file is empty; the answer is 416.
struct Unsatisfiable {};
using RangeOutcome = std::variant<IgnoreRange, Unsatisfiable, std::vector<ByteRange>>;

// More ranges than this in one request are not worth answering part by part.
constexpr std::size_t kMaxRanges = 64;

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Accepts decimal digits only, with no sign or spaces. Returns false on empty text or on a value
// too large.
bool parse_u64(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Keeps v * 10 + 9 from wrapping; values close to UINT64_MAX are rejected rather than wrapped.
    if (v > (UINT64_MAX - 9) / 10) return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  out = v;
  return true;
}

// A Range header that does not parse is ignored, as HTTP asks: the whole file
// is sent instead.
RangeOutcome parse_ranges(std::string_view header, std::uint64_t size) {
  header = trim(header);
  const auto eq = header.find('=');
  // The unit before "=" must be "bytes", in any case. "items=0-5", or a header without "=", is
  // ignored.
  if (eq == std::string_view::npos || !iequals(trim(header.substr(0, eq)), "bytes")) return IgnoreRange{};
  std::string_view list = header.substr(eq + 1);

  // One range as written. A suffix "-N" asks for the last N bytes, kept in b. open_end "A-" runs
  // from A to the end. Otherwise the range is "A-B".
  struct Asked {
    bool suffix;
    std::uint64_t a, b;
    bool open_end;
  };
  std::vector<Asked> asked;
  while (true) {
    const auto comma = list.find(',');
    // Empty items between commas, as in "0-1,,5-6", are skipped rather than rejected.
    const std::string_view item = trim(list.substr(0, comma));
    if (!item.empty()) {
      // A 65th range makes the whole header ignored.
      if (asked.size() == kMaxRanges) return IgnoreRange{};
      const auto dash = item.find('-');
      if (dash == std::string_view::npos) return IgnoreRange{};
      const std::string_view left = item.substr(0, dash), right = item.substr(dash + 1);
      Asked one{};
      if (left.empty()) {
        one.suffix = true;
        if (!parse_u64(right, one.b)) return IgnoreRange{};
      } else {
        if (!parse_u64(left, one.a)) return IgnoreRange{};
        if (right.empty()) {
          one.open_end = true;
        } else if (!parse_u64(right, one.b) || one.b < one.a) {
          // A range like "5-3", whose last byte comes before its first, makes the whole header
          // ignored.
          return IgnoreRange{};
        }
      }
      asked.push_back(one);
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  // "bytes=" or "bytes= , " asks for nothing and is ignored.
  if (asked.empty()) return IgnoreRange{};

  // The second pass clips each range to the file. Ranges that start past the end are dropped, and
  // ends are cut to size - 1. Overlapping or repeated ranges are kept as asked, in order. For 1000
  // bytes, "bytes=0-99,-50,900-,2000-" gives {0,99}, {950,999} and {900,999}.
  std::vector<ByteRange> ranges;
  for (const Asked& s : asked) {
    // An empty file satisfies no range, so every range is dropped and the answer is 416.
    if (size == 0) continue;
    if (s.suffix) {
      // "-0" asks for no bytes and is dropped.
      if (s.b == 0) continue;
      // A suffix longer than the file asks for the whole file: "-5000" on 1000 bytes gives
      // {0,999}.
      const std::uint64_t n = s.b < size ? s.b : size;
      ranges.push_back({size - n, size - 1});
    } else {
      if (s.a >= size) continue;
      const std::uint64_t last = s.open_end || s.b >= size ? size - 1 : s.b;
      ranges.push_back({s.a, last});
    }
  }
  if (ranges.empty()) return Unsatisfiable{};
  return ranges;
}

// Builds a fixed prefix plus 32 hex digits from four 32-bit draws, each written low nibble first.
// A new boundary is drawn for each multipart answer.
std::string random_boundary() {
  std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string b = "tovrin-";
  for (int i = 0; i < 4; ++i) {
    std::uint32_t v = rd();
    for (int j = 0; j < 8; ++j, v >>= 4) b += kHex[v & 0xf];
  }
  return b;
}

// --- answers ---------------------------------------------------------------

// The server adds the Content-Security-Policy and X-Content-Type-Options to
// every answer; exposed so the page can see them, and why a picture was refused.
constexpr const char* kExposed =
    "Content-Range, Content-Length, Accept-Ranges, Content-Type, Content-Security-Policy, X-Content-Type-Options, "
    "X-Picture-Refused, X-Picture-Size";

// A bodiless answer for errors and refusals. It carries Access-Control-Allow-Origin so the page
// can read the status across origins.
Response empty_answer(int status, const std::string& allow_origin) {
  Response r;
  r.status = status;
  r.headers.emplace_back("Content-Length", "0");
  r.headers.emplace_back("Access-Control-Allow-Origin", allow_origin);
  return r;
}

// A picture the web view is not given: the page learns why from the headers
// (an <img> sees only that it failed; a HEAD request of the same address tells).
Response refused_picture(const pictures::Refusal& refusal, const std::string& allow_origin) {
  Response r = empty_answer(422, allow_origin);
  r.headers.emplace_back("Access-Control-Expose-Headers", kExposed);
  // no-store keeps a refusal from being cached for this address.
  r.headers.emplace_back("Cache-Control", "no-store");
  r.headers.emplace_back("X-Picture-Refused", std::string(pictures::reason_word(refusal.reason)));
  // Only a refusal for pixel count reports dimensions, as width "x" height, e.g. "8000x6000".
  if (refusal.reason == pictures::Reason::Pixels) {
    r.headers.emplace_back("X-Picture-Size", std::to_string(refusal.width) + "x" + std::to_string(refusal.height));
  }
  return r;
}

// The file's bytes for the judge of pictures, read as it asks for them.
class FileReader {
 public:
  // The non-blocking and no-controlling-terminal flags keep the open from hanging on a special
  // file; ok() reports whether the open succeeded.
  explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) {}
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Returns up to length bytes from offset. It returns fewer when the file ends or a read fails,
  // and retries an interrupted read.
  std::string operator()(std::uint64_t offset, std::size_t length) const {
    std::string out(length, '\0');
    std::size_t have = 0;
    while (have < length) {
      const ssize_t n = ::pread(fd_, out.data() + have, length - have, static_cast<off_t>(offset + have));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      have += static_cast<std::size_t>(n);
    }
    out.resize(have);
    return out;
  }

 private:
  int fd_;
};

// True when any "/"-separated component is exactly "..": "/a/../b" has one, while "/a/..b" and
// "/a/b.." do not. The loop also visits the empty component after a trailing "/".
bool has_parent_component(std::string_view path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto end = path.find('/', start);
    const std::string_view comp = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (comp == "..") return true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return false;
}

// The path the rules are applied to: the canonical form when the file exists
// (every link resolved), else a symbolic link's own target, else the path.
std::string resolve(const std::string& path) {
  // realpath succeeds only when every component exists; it allocates its result, which is freed
  // here.
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string out(real);
    std::free(real);
    return out;
  }
  struct stat st {};
  // For a dangling link realpath fails, so its target is read and the rules judge where the link
  // points, not its own name.
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The buffer is one byte longer than the size lstat reports, or PATH_MAX when it reports none.
    // A result that fills the buffer is therefore taken as truncated and not used.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      if (target.front() == '/') return target;
      // A relative target is joined to the link's folder: "/d/link" pointing at "x" gives "/d/x".
      return path.substr(0, path.rfind('/') + 1) + target;
    }
  }
  return path;
}

// Deny patterns are checked first and win over allow. When the scope is disabled or no allow
// pattern matches, the path is out of scope.
bool in_scope(const std::string& path, const LocalFileScope& scope) {
  if (!scope.enabled) return false;
  for (const std::string& pattern : scope.deny) {
    if (glob_matches(pattern, path, scope.require_literal_leading_dot)) return false;
  }
  for (const std::string& pattern : scope.allow) {
    if (glob_matches(pattern, path, scope.require_literal_leading_dot)) return true;
  }
  return false;
}

struct OpenedFile {
  int status = 200;  // 200, or the refusal
  std::uint64_t size = 0;
};

// Only regular files are served: a folder has no bytes, and a device or a pipe
// could block the server or never end.
OpenedFile probe_file(const std::string& path) {
  OpenedFile f;
  // Opening the file, rather than only calling stat, tells a permission refusal (403) from absence
  // (404). O_NONBLOCK keeps the open of a pipe from waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    f.status = (errno == EACCES || errno == EPERM) ? 403 : 404;
    return f;
  }
  struct stat st {};
  // Folders, devices and pipes get 404, like a missing file.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    f.status = 404;
  } else {
    f.size = static_cast<std::uint64_t>(st.st_size);
  }
  ::close(fd);
  return f;
}

// Bytes 950 to 999 of a 1000-byte file give "bytes 950-999/1000".
std::string content_range(std::uint64_t first, std::uint64_t last, std::uint64_t size) {
  return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size);
}

}  // namespace

// Decodes %XX escapes in either hex case, so "a%20b" becomes "a b". A "%" without two hex digits
// after it fails the whole text. Decoded bytes may include "/" or NUL.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two characters must follow the "%": "%4" at the end of the text fails.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// Builds a fresh memo for each call, so the cost is bounded by pattern length times path length.
bool glob_matches(std::string_view pattern, std::string_view path, bool literal_leading_dot) {
  return GlobMatcher(pattern, path, literal_leading_dot).run();
}

// Header names are compared without case; the first header with the name is returned.
std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return std::nullopt;
}

// Builds the whole body in memory. Literal parts are copied, and file spans are read from file in
// 64 KiB chunks through one descriptor, opened at the first span. An open that fails, or a read
// that ends early, leaves the body shorter.
std::string Response::body_text() const {
  std::string out;
  int fd = -1;
  for (const Part& part : parts) {
    if (!part.span) {
      out += part.bytes;
      continue;
    }
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    std::uint64_t offset = part.span->offset, left = part.span->length;
    char buf[65536];
    while (left > 0) {
      const std::size_t want = left < sizeof buf ? static_cast<std::size_t>(left) : sizeof buf;
      const ssize_t n = ::pread(fd, buf, want, static_cast<off_t>(offset));
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      offset += static_cast<std::uint64_t>(n);
      left -= static_cast<std::uint64_t>(n);
    }
  }
  if (fd >= 0) ::close(fd);
  return out;
}

// Checks run in this order: method, path form, "..", scope on the resolved path, and file type.
// Pictures are judged next, and then the Range header picks 200, 206 or 416. HEAD gets the same
// status and headers, Content-Length included, but no parts.
Response serve(const Request& request, const LocalFileScope& scope, const std::string& allow_origin) {
  const bool head = request.method == "HEAD";
  if (!head && request.method != "GET") {
    Response r = empty_answer(405, allow_origin);
    r.headers.emplace_back("Allow", "GET, HEAD");
    return r;
  }
  const std::string& path = request.path;
  // A NUL cannot be part of a file name: refuse rather than let a system call
  // see only the text before it. Relative paths name nothing on their own.
  if (path.find('\0') != std::string::npos || path.empty() || path.front() != '/') return empty_answer(403, allow_origin);
  // The ".." test is on the path as asked, before resolving, so such a request is refused even
  // when it would resolve into scope.
  if (has_parent_component(path)) return empty_answer(403, allow_origin);

  const std::string resolved = resolve(path);
  // Scope is judged on the resolved path, so a link inside an allowed folder that points elsewhere
  // is judged by its target.
  if (!in_scope(resolved, scope)) return empty_answer(403, allow_origin);

  const OpenedFile file = probe_file(resolved);
  if (file.status != 200) return empty_answer(file.status, allow_origin);
  const std::uint64_t size = file.size;
  const std::string type = content_type_for(resolved);

  Response r;
  r.file = resolved;
  // Adds the headers every file answer shares; each branch calls it after its own headers.
  auto common_headers = [&](Response& resp) {
    resp.headers.emplace_back("Accept-Ranges", "bytes");
    resp.headers.emplace_back("Access-Control-Allow-Origin", allow_origin);
    resp.headers.emplace_back("Access-Control-Expose-Headers", kExposed);
  };

  // A picture is judged by what it asks of the web view before any of it is
  // sent: refused past a bound, or served as other bytes (an SVG whose
  // entities were unfolded here, without its DTD's internal subset).
  if (scope.pictures) {
    const FileReader reader(resolved);
    if (!reader.ok()) return empty_answer(404, allow_origin);
    const bool svg = type.rfind("image/svg+xml", 0) == 0;
    // The judge reads through the reader as it needs bytes; the reader is local to this block and
    // outlives the call.
    pictures::Verdict verdict = pictures::judge(std::cref(reader), size, svg, *scope.pictures);
    if (verdict.refusal) return refused_picture(*verdict.refusal, allow_origin);
    // A replacement is served whole from memory with 200, with the file cleared, and any Range
    // header is not applied to it.
    if (verdict.replacement) {
      r.file.clear();
      r.status = 200;
      r.headers.emplace_back("Content-Type", type);
      r.headers.emplace_back("Content-Length", std::to_string(verdict.replacement->size()));
      r.headers.emplace_back("Access-Control-Allow-Origin", allow_origin);
      r.headers.emplace_back("Access-Control-Expose-Headers", kExposed);
      if (!head) r.parts.push_back({std::move(*verdict.replacement), std::nullopt});
      return r;
    }
  }

  // Without a Range header the whole file is sent.
  RangeOutcome ranges = IgnoreRange{};
  if (request.range) ranges = parse_ranges(*request.range, size);

  if (std::holds_alternative<Unsatisfiable>(ranges)) {
    r.status = 416;
    r.file.clear();
    r.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    r.headers.emplace_back("Content-Length", "0");
    common_headers(r);
    return r;
  }

  if (std::holds_alternative<IgnoreRange>(ranges)) {
    r.status = 200;
    r.headers.emplace_back("Content-Type", type);
    r.headers.emplace_back("Content-Length", std::to_string(size));
    common_headers(r);
    // An empty file gets no file part; Content-Length 0 is enough.
    if (!head && size > 0) r.parts.push_back({{}, FileSpan{0, size}});
    return r;
  }

  const auto& list = std::get<std::vector<ByteRange>>(ranges);
  r.status = 206;
  if (list.size() == 1) {
    const ByteRange& b = list.front();
    // Bounds are inclusive: {950,999} is 50 bytes.
    const std::uint64_t length = b.last - b.first + 1;
    r.headers.emplace_back("Content-Type", type);
    r.headers.emplace_back("Content-Length", std::to_string(length));
    r.headers.emplace_back("Content-Range", content_range(b.first, b.last, size));
    common_headers(r);
    if (!head) r.parts.push_back({{}, FileSpan{b.first, length}});
    return r;
  }

  // Several ranges go out as multipart/byteranges. Each part is a header block followed by its
  // bytes, and a final boundary line closes the body.
  const std::string boundary = random_boundary();
  std::uint64_t total = 0;
  std::vector<Response::Part> parts;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const ByteRange& b = list[i];
    // The first delimiter has no leading CRLF; each later one starts with the CRLF that ends the
    // previous part's bytes.
    std::string head_text = (i == 0 ? "--" : "\r\n--") + boundary + "\r\nContent-Type: " + type +
                            "\r\nContent-Range: " + content_range(b.first, b.last, size) + "\r\n\r\n";
    // Content-Length sums every header block, every range's bytes and the closing line, and is
    // computed even for HEAD.
    total += head_text.size() + (b.last - b.first + 1);
    parts.push_back({std::move(head_text), std::nullopt});
    parts.push_back({{}, FileSpan{b.first, b.last - b.first + 1}});
  }
  std::string closing = "\r\n--" + boundary + "--\r\n";
  total += closing.size();
  parts.push_back({std::move(closing), std::nullopt});

  r.headers.emplace_back("Content-Type", "multipart/byteranges; boundary=" + boundary);
  r.headers.emplace_back("Content-Length", std::to_string(total));
  common_headers(r);
  if (!head) r.parts = std::move(parts);
  return r;
}

}  // namespace fw::localfile
