/*
 * Decides where a page may go. In the same window, the app's own origin or about:srcdoc is
 * allowed, a web address followed after a user gesture opens outside, and anything else is
 * refused. A new window never opens inside: it goes outside with a gesture and a web address, and
 * is refused otherwise. CrashLimit counts recent crash ends in a sliding window to decide whether
 * a crashed page may reload.
 */
#include <fwcore/page_guard.hpp>

#include <cctype>
#include <string>

namespace fw::guard {

namespace {

// The scheme of an absolute URI, lower-cased; empty when there is none.
std::string scheme_of(std::string_view uri) {
  // A scheme is a letter followed by letters, digits, "+", "-" or ".". "HTTPS:x" gives "https",
  // while "/a:b" has no scheme.
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return {};
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

bool is_web_address(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool is_own_page(std::string_view uri, std::string_view origin) {
  // The origin must be a case-insensitive prefix of the URI, followed by the end, "/", "?" or "#".
  // An origin followed by more host characters does not count.
  if (origin.empty() || uri.size() < origin.size() || !equals_ignoring_case(uri.substr(0, origin.size()), origin)) {
    return false;
  }
  if (uri.size() == origin.size()) return true;
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

Navigation decide(const NavigationFacts& facts, std::string_view own_origin) {
  if (facts.new_window) {
    return facts.user_gesture && is_web_address(facts.uri) ? Navigation::OpenOutside : Navigation::Refuse;
  }
  if (is_own_page(facts.uri, own_origin) || facts.uri == "about:srcdoc") return Navigation::Allow;
  if (facts.user_gesture && is_web_address(facts.uri)) return Navigation::OpenOutside;
  return Navigation::Refuse;
}

CrashLimit::CrashLimit(unsigned limit, Clock::duration window) : limit_(limit), window_(window) {}

// Drops crash ends at least one window old and then records this one. With a limit of 3, the third
// crash within the window returns false.
bool CrashLimit::may_reload(Clock::time_point now) {
  while (!ends_.empty() && now - ends_.front() >= window_) ends_.pop_front();
  ends_.push_back(now);
  return ends_.size() < limit_;
}

}  // namespace fw::guard
