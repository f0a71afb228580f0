// The local-file URL service: serves local files to the page under URLs made
// from their paths. The page's <img>, fetch() and <audio>/<video> all use it, so
// it is an HTTP server on the loopback interface (WebKit's media player accepts
// no custom scheme), admitting only the page: a per-launch secret as the first
// path segment and a Host header naming the server itself.
//
// URL form: http://127.0.0.1:PORT/SECRET/<the absolute path, percent-encoded as
// one URI component>. The rules run on the decoded path, never on the URL text.
#pragma once

#include <fw/context.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fw::localfile {

struct Request {
  std::string method = "GET";        // GET or HEAD
  std::string path;                  // decoded absolute path
  std::optional<std::string> range;  // the Range header, if any
  std::optional<std::string> origin; // the Origin header, if any
};

// A run of the file to send: [offset, offset + length).
struct FileSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct Response {
  int status = 500;
  std::vector<std::pair<std::string, std::string>> headers;
  // The body is either literal bytes or spans of `file` (so large files are
  // streamed, not read whole). Multi-part answers interleave both: `parts` in
  // order, each either bytes or a span.
  struct Part {
    std::string bytes;             // used when !span
    std::optional<FileSpan> span;  // a run of the file
  };
  std::string file;  // resolved path of the file whose spans are sent
  std::vector<Part> parts;

  std::optional<std::string> header(std::string_view name) const;
  // The whole body, reading the spans from `file` (tests and small answers).
  std::string body_text() const;
};

// Percent-decodes a URL path (or a component); nullopt on a malformed escape.
std::optional<std::string> percent_decode(std::string_view text);

// Applies the scope rules to a decoded path and answers the request:
// ".." component, interior NUL or relative path -> 403; links resolved, then a
// component beginning with "." -> 403 (or not matching the scope); missing ->
// 404; a folder, pipe or device -> 404 (only regular files are served); else
// 200 or 206 (single range) or a multipart/byteranges 206 (several ranges),
// 416 for unsatisfiable ranges; a malformed Range header is ignored. Methods
// other than GET and HEAD -> 405. `allow_origin` is sent as
// Access-Control-Allow-Origin on every answer. With `scope.pictures`, a
// picture past one of its bounds -> 422 with X-Picture-Refused naming the
// bound ("pixels", with X-Picture-Size "WxH"; "entities", "filters",
// "unread"), and an SVG whose entities unfold within the bound -> 200 with the
// unfolded document in its place (ranges are not served for it).
Response serve(const Request& request, const LocalFileScope& scope, const std::string& allow_origin);

// True when `path` matches the glob `pattern` under the scope's rules.
bool glob_matches(std::string_view pattern, std::string_view path, bool literal_leading_dot);

// The running loopback server.
class Server {
 public:
  // Starts listening on 127.0.0.1 with an ephemeral port and a random secret,
  // on the calling thread's main context (the GTK main loop).
  Server(LocalFileScope scope, std::string allow_origin);
  ~Server();
  // "http://127.0.0.1:PORT/SECRET/"
  const std::string& base_url() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fw::localfile
