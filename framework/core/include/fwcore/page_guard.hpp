// The toolkit-free rules that keep the main web view on the application's own
// page. The view holds the command bridge, which can read, write, rename and
// trash files, so nothing a document does may put another page in its place:
// no top-level navigation away, no new window, no script of ours in a page that
// is not ours, and no endless reloading after the page's process dies.
#pragma once

#include <chrono>
#include <deque>
#include <string_view>

namespace fw::guard {

enum class Navigation {
  Allow,        // the application's own page (or a frame inside it)
  OpenOutside,  // a web address the user clicked: the desktop's browser opens it
  Refuse,
};

struct NavigationFacts {
  std::string_view uri;
  bool new_window = false;    // a request for a new window (target "_blank", window.open)
  bool user_gesture = false;  // the user clicked or pressed a key for it
};

// Web addresses that the desktop may open for the user: http, https and mailto.
bool is_web_address(std::string_view uri);

// The URI lies under `origin` ("scheme://host"): the origin itself, or followed by
// "/", "?" or "#".
bool is_own_page(std::string_view uri, std::string_view origin);

// What the main web view does with a navigation. The own page may load in place
// (never in a new window); a web address the user asked for goes to the desktop's
// browser; everything else (other schemes, addresses opened by script alone) is
// refused. "about:srcdoc" is a frame's inline document and cannot replace the
// top page, so it is allowed for frames of the own page.
Navigation decide(const NavigationFacts& facts, std::string_view own_origin);

// Counts abnormal ends of the page's process. The page is loaded again after an
// end unless `limit` ends fell within `window`: then a loop of crashes is
// likely (a document that kills the process at every restore) and the window
// shows an error page instead.
class CrashLimit {
 public:
  using Clock = std::chrono::steady_clock;
  explicit CrashLimit(unsigned limit = 3, Clock::duration window = std::chrono::minutes(1));
  // Records an end at `now`; true when the page may be loaded again.
  bool may_reload(Clock::time_point now);

 private:
  unsigned limit_;
  Clock::duration window_;
  std::deque<Clock::time_point> ends_;
};

}  // namespace fw::guard
