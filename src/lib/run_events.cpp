#include "src/lib/run_events.hpp"

#include "src/base/names.hpp"
#include "src/commands/pending_open_files.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tovrin {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent escapes to bytes; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string lowercase(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::optional<std::string> url_to_open_path(std::string_view url) {
  // scheme ":" — a URL must have one; what it is does not matter.
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  // Query and fragment are not part of the path.
  rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // A user name or port does not change which machine is named.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (const auto port = authority.rfind(':');
        port != std::string_view::npos && authority.find(']') == std::string_view::npos) {
      authority = authority.substr(0, port);
    }
    const std::string host = lowercase(percent_decode(authority));
    if (!host.empty() && host != "localhost") return std::nullopt;
  }
  if (rest.empty() || rest.front() != '/') return std::nullopt;
  std::string path;
  path.reserve(rest.size());
  std::size_t start = 1;
  while (true) {
    const auto end = rest.find('/', start);
    path.push_back('/');
    path += percent_decode(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // No file name holds a NUL byte.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string open_path_to_text(std::string_view path) { return std::string(path); }

void on_run_event(fw::AppHandle& app, const fw::RunEvent& event) {
  if (event.kind != fw::RunEvent::Kind::Opened) return;
  std::vector<std::string> paths;
  for (const auto& url : event.urls) {
    if (auto path = url_to_open_path(url)) paths.push_back(open_path_to_text(*path));
  }
  if (auto state = app.states().try_state<commands::PendingOpenFiles>()) {
    commands::queue_open_files(*state, std::move(paths));
  }
  // The page takes the queue when told, whether or not anything was queued.
  app.emit(names::kOpenFileSignal, nullptr);
}

}  // namespace tovrin
