// The loopback HTTP server of the local-file URL service. WebKit's media player
// loads only http(s), blob, data and file URLs, so local audio and video need a
// real HTTP origin; this one admits only the page that knows the per-launch
// secret and names the server by its loopback address.
#include <fw/localfile.hpp>

#include <glib.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace fw::localfile {

namespace {

// Bytes of randomness in the secret: 192 bits, written as 48 hex digits.
constexpr std::size_t kSecretBytes = 24;
// How much of a file is read and queued at a time while it is being sent.
constexpr std::uint64_t kChunk = 256 * 1024;

std::string random_secret() {
  unsigned char bytes[kSecretBytes];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no system randomness for the local-file service");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0xf];
  }
  return out;
}

// Compares without stopping at the first difference, so the time taken tells
// nothing about how much of a guessed secret was right.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The body of one answer being written: literal parts are queued as they are,
// file spans a chunk at a time, each next chunk when the previous one went out.
struct Stream {
  SoupServerMessage* msg = nullptr;  // not owned: the stream lives as the message's data
  int fd = -1;
  std::vector<Response::Part> parts;
  std::size_t index = 0;
  std::uint64_t sent_of_part = 0;
  bool done = false;

  ~Stream() { close_file(); }

  void close_file() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // The file shrank or could not be read: the promised length can no longer be
  // met, so the connection is cut rather than finished with wrong bytes.
  void abort() {
    done = true;
    close_file();
    if (GSocket* socket = soup_server_message_get_socket(msg)) g_socket_shutdown(socket, TRUE, TRUE, nullptr);
    soup_message_body_complete(soup_server_message_get_response_body(msg));
  }

  void queue_more() {
    if (done) return;
    SoupMessageBody* body = soup_server_message_get_response_body(msg);
    while (index < parts.size()) {
      Response::Part& part = parts[index];
      if (!part.span) {
        if (!part.bytes.empty()) soup_message_body_append(body, SOUP_MEMORY_COPY, part.bytes.data(), part.bytes.size());
        ++index;
        continue;
      }
      const std::uint64_t left = part.span->length - sent_of_part;
      if (left == 0) {  // an empty run adds nothing (an empty chunk would end the body)
        ++index;
        sent_of_part = 0;
        continue;
      }
      const std::size_t want = static_cast<std::size_t>(left < kChunk ? left : kChunk);
      auto* buffer = static_cast<char*>(g_malloc(want));
      std::size_t have = 0;
      while (have < want) {
        const ssize_t n = ::pread(fd, buffer + have, want - have,
                                  static_cast<off_t>(part.span->offset + sent_of_part + have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
      }
      if (have < want) {
        g_free(buffer);
        abort();
        return;
      }
      sent_of_part += want;
      if (sent_of_part == part.span->length) {
        ++index;
        sent_of_part = 0;
      }
      soup_message_body_append_take(body, reinterpret_cast<guchar*>(buffer), want);
      break;  // the next chunk follows when this one has been written
    }
    if (index == parts.size()) {
      done = true;
      close_file();
      soup_message_body_complete(body);
    }
  }
};

void on_wrote_chunk(SoupServerMessage*, gpointer data) { static_cast<Stream*>(data)->queue_more(); }

void on_finished(SoupServerMessage*, gpointer data) {
  auto* stream = static_cast<Stream*>(data);
  stream->done = true;
  stream->close_file();
}

// On every answer, refusals included. A local file loaded as a page (an .html
// or .svg opened in a frame or the window) would otherwise run its script with
// this server's origin, from which every other local file can be fetched; the
// sandbox gives such a page an opaque origin and no script. Pictures, media and
// bytes fetched by the page are not documents, so the policy leaves them alone.
// nosniff keeps a file from being taken for a type other than the one we send.
void add_guard_headers(SoupMessageHeaders* headers) {
  soup_message_headers_replace(headers, "Content-Security-Policy", "sandbox");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
}

void answer_empty(SoupServerMessage* msg, int status, const std::string& allow_origin) {
  soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  add_guard_headers(headers);  // again: a late refusal starts from cleared headers
  soup_message_headers_set_content_length(headers, 0);
  soup_message_headers_replace(headers, "Access-Control-Allow-Origin", allow_origin.c_str());
  soup_message_body_complete(soup_server_message_get_response_body(msg));
}

void send_response(SoupServerMessage* msg, Response response) {
  soup_server_message_set_status(msg, static_cast<guint>(response.status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  for (const auto& [name, value] : response.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Length") == 0) {
      soup_message_headers_set_content_length(headers, g_ascii_strtoull(value.c_str(), nullptr, 10));
    } else {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
  }
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (response.parts.empty()) {
    soup_message_body_complete(body);
    return;
  }

  auto* stream = new Stream;
  stream->msg = msg;
  stream->parts = std::move(response.parts);
  bool needs_file = false;
  for (const auto& part : stream->parts) needs_file = needs_file || part.span.has_value();
  if (needs_file) {
    stream->fd = ::open(response.file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (stream->fd < 0) {
      // Gone or unreadable since it was checked: nothing has been sent yet.
      delete stream;
      soup_message_headers_clear(headers);
      answer_empty(msg, errno == EACCES ? 403 : 404, response.header("Access-Control-Allow-Origin").value_or(""));
      return;
    }
  }
  soup_message_body_set_accumulate(body, FALSE);
  g_object_set_data_full(G_OBJECT(msg), "tovrin-local-file-stream", stream,
                         [](gpointer data) { delete static_cast<Stream*>(data); });
  g_signal_connect(msg, "wrote-chunk", G_CALLBACK(on_wrote_chunk), stream);
  g_signal_connect(msg, "finished", G_CALLBACK(on_finished), stream);
  stream->queue_more();
}

}  // namespace

struct Server::Impl {
  LocalFileScope scope;
  std::string allow_origin;
  std::string secret;
  std::string host;  // "127.0.0.1:PORT", the only Host header admitted
  std::string base;
  SoupServer* server = nullptr;

  static void handle(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer data) {
    static_cast<Impl*>(data)->answer(msg);
  }

  void answer(SoupServerMessage* msg) {
    SoupMessageHeaders* request_headers = soup_server_message_get_request_headers(msg);
    const char* host_header = soup_message_headers_get_one(request_headers, "Host");
    if (!host_header || host_header != host) return answer_empty(msg, 403, allow_origin);

    // The raw path, still percent-encoded, so that an encoded "/" or ".." is
    // only decoded once, here, and the rules see exactly what the page asked for.
    const char* raw = g_uri_get_path(soup_server_message_get_uri(msg));
    const std::string_view path = raw ? raw : "";
    const std::string prefix = "/" + secret + "/";
    if (path.size() < prefix.size() || !same_text(path.substr(0, prefix.size()), prefix)) {
      return answer_empty(msg, 404, allow_origin);
    }

    Request request;
    request.method = soup_server_message_get_method(msg);
    if (request.method != "GET" && request.method != "HEAD") {
      answer_empty(msg, 405, allow_origin);
      soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Allow", "GET, HEAD");
      return;
    }
    auto decoded = percent_decode(path.substr(prefix.size()));
    if (!decoded) return answer_empty(msg, 400, allow_origin);
    request.path = std::move(*decoded);
    if (request.path.empty() || request.path.front() != '/') request.path.insert(0, "/");
    if (const char* range = soup_message_headers_get_one(request_headers, "Range")) request.range = range;
    if (const char* origin = soup_message_headers_get_one(request_headers, "Origin")) request.origin = origin;
    // Ranges are answered here and nowhere else: the server library must not
    // cut our answer down a second time.
    soup_message_headers_remove(request_headers, "Range");

    send_response(msg, serve(request, scope, allow_origin));
  }
};

Server::Server(LocalFileScope scope, std::string allow_origin) : impl_(std::make_unique<Impl>()) {
  impl_->scope = std::move(scope);
  impl_->allow_origin = std::move(allow_origin);
  impl_->secret = random_secret();
  // raw-paths: the library must hand over the path still encoded. Decoding it
  // there and again here would turn a file named "a%41" into "aA", and would let
  // an encoded ".." be folded away before the rules could refuse it.
  impl_->server = soup_server_new("raw-paths", TRUE, "server-header", nullptr, nullptr);
  soup_server_add_handler(impl_->server, nullptr, &Impl::handle, impl_.get(), nullptr);
  // Before anything is read, so that the answers the server library gives by
  // itself (a request line it cannot parse) carry the headers too.
  g_signal_connect(impl_->server, "request-started",
                   G_CALLBACK(+[](SoupServer*, SoupServerMessage* msg, gpointer) {
                     add_guard_headers(soup_server_message_get_response_headers(msg));
                   }),
                   nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(impl_->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(impl_->server);
    throw std::runtime_error("cannot listen on the loopback interface: " + message);
  }
  guint port = 0;
  GSList* uris = soup_server_get_uris(impl_->server);
  if (uris) port = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  if (port == 0) {
    soup_server_disconnect(impl_->server);
    g_object_unref(impl_->server);
    throw std::runtime_error("the loopback listener has no port");
  }
  impl_->host = "127.0.0.1:" + std::to_string(port);
  impl_->base = "http://" + impl_->host + "/" + impl_->secret + "/";
}

Server::~Server() {
  if (impl_ && impl_->server) {
    soup_server_disconnect(impl_->server);
    g_object_unref(impl_->server);
  }
}

const std::string& Server::base_url() const { return impl_->base; }

}  // namespace fw::localfile
