#include <fwcore/page_guard.hpp>

#include <gtest/gtest.h>

#include <string>

namespace fw::guard {
namespace {

constexpr const char* kOrigin = "tovrin://localhost";

TEST(PageGuard, DecidesEveryNavigationOfTheMainView) {
  struct Case {
    const char* uri;
    bool new_window;
    bool user_gesture;
    Navigation expected;
  };
  const Case cases[] = {
      // The own page loads in place, by the user or by script, but never in a new window.
      {"tovrin://localhost/index.html", false, false, Navigation::Allow},
      {"tovrin://localhost/index.html#top", false, true, Navigation::Allow},
      {"TOVRIN://LOCALHOST/index.html", false, false, Navigation::Allow},
      {"tovrin://localhost/index.html", true, true, Navigation::Refuse},
      // Look-alike origins are someone else's.
      {"tovrin://localhost.evil/index.html", false, false, Navigation::Refuse},
      {"tovrin://localhostx", false, false, Navigation::Refuse},
      // Web addresses the user clicked go to the desktop, in place or in a new window.
      {"http://127.0.0.1:8080/x", false, true, Navigation::OpenOutside},
      {"https://example.org/", true, true, Navigation::OpenOutside},
      {"HTTPS://example.org/", true, true, Navigation::OpenOutside},
      {"mailto:someone@example.org", true, true, Navigation::OpenOutside},
      // ... but a page opened by script alone is refused.
      {"http://127.0.0.1:8080/x", false, false, Navigation::Refuse},
      {"https://example.org/", true, false, Navigation::Refuse},
      // Every other scheme is refused, clicked or not.
      {"file:///etc/passwd", false, true, Navigation::Refuse},
      {"javascript:alert(1)", false, true, Navigation::Refuse},
      {"data:text/html,<script>x</script>", false, true, Navigation::Refuse},
      {"blob:tovrin://localhost/1234", true, true, Navigation::Refuse},
      {"about:blank", false, true, Navigation::Refuse},
      {"ipc://localhost/read_markdown_file", false, true, Navigation::Refuse},
      {"", false, true, Navigation::Refuse},
      // A frame's inline document.
      {"about:srcdoc", false, false, Navigation::Allow},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decide({c.uri, c.new_window, c.user_gesture}, kOrigin), c.expected)
        << c.uri << " new_window=" << c.new_window << " gesture=" << c.user_gesture;
  }
}

TEST(PageGuard, ReloadsAfterTwoCrashesButNotAfterThreeWithinAMinute) {
  using namespace std::chrono_literals;
  CrashLimit limit;
  const auto t0 = CrashLimit::Clock::time_point{} + 1h;
  EXPECT_TRUE(limit.may_reload(t0));
  EXPECT_TRUE(limit.may_reload(t0 + 20s));
  EXPECT_FALSE(limit.may_reload(t0 + 40s));
}

TEST(PageGuard, CrashesOlderThanAMinuteNoLongerCount) {
  using namespace std::chrono_literals;
  CrashLimit limit;
  const auto t0 = CrashLimit::Clock::time_point{} + 1h;
  EXPECT_TRUE(limit.may_reload(t0));
  EXPECT_TRUE(limit.may_reload(t0 + 50s));
  // The first crash has left the minute: two remain in it, counting this one.
  EXPECT_TRUE(limit.may_reload(t0 + 61s));
  EXPECT_FALSE(limit.may_reload(t0 + 62s));
}

}  // namespace
}  // namespace fw::guard
