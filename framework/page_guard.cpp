// Keeps the main web view on the application's page: the navigation policy, web
// addresses handed to the desktop's browser, and a reload when the page's
// process dies (an error page instead once crashes repeat).
#include "bridge_rules.hpp"
#include "internal.hpp"

#include <fwcore/page_guard.hpp>
#include <gio/gio.h>

#include <string>

namespace fw::detail {

namespace {

constexpr const char* kGuardKey = "tovrin-page-guard";

// Shown in place of the page once it has crashed again and again: plain text,
// no script, nothing of the bridge.
constexpr const char* kCrashPage = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>Tovrin</title>
<style>html{background:#f4efe6;color:#333}body{font:15px/1.6 system-ui,sans-serif;margin:15vh auto;max-width:34em;padding:0 2em}
@media (prefers-color-scheme:dark){html{background:#262320;color:#ddd}}</style></head>
<body><h1>Tovrin</h1>
<p>页面进程接连意外退出，已停止重新载入。请关闭窗口后重新打开 Tovrin。</p>
<p>The page's process ended unexpectedly several times in a row, so it is not loaded again. Close the window and
start Tovrin again.</p></body></html>)HTML";

struct PageGuard {
  std::string page_uri;
  guard::CrashLimit crashes;
  bool showing_error_page = false;
};

PageGuard* guard_of(WebKitWebView* view) {
  return static_cast<PageGuard*>(g_object_get_data(G_OBJECT(view), kGuardKey));
}

void open_outside(const char* uri) {
  // The desktop's handler for the scheme (its browser, its mail program); a
  // failure leaves the page as it is, which is what the user sees anyway.
  g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;  // responses keep the web view's own handling
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri ? uri : "";

  PageGuard* state = guard_of(view);
  if (state && state->showing_error_page && target == "about:blank") {
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  const guard::NavigationFacts facts{target, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                                     webkit_navigation_action_is_user_gesture(action) != FALSE};
  switch (guard::decide(facts, bridge::kPageOrigin)) {
    case guard::Navigation::Allow:
      webkit_policy_decision_use(decision);
      break;
    case guard::Navigation::OpenOutside:
      open_outside(target.c_str());
      webkit_policy_decision_ignore(decision);
      break;
    case guard::Navigation::Refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

void process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  // Ended on our own request (the window is closing): nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  PageGuard* state = guard_of(view);
  if (!state) return;
  if (state->crashes.may_reload(guard::CrashLimit::Clock::now())) {
    // The page restores its folder and tabs from its own storage at start.
    state->showing_error_page = false;
    webkit_web_view_load_uri(view, state->page_uri.c_str());
  } else {
    state->showing_error_page = true;
    webkit_web_view_load_html(view, kCrashPage, "about:blank");
  }
}

}  // namespace

void install_page_guard(WebKitWebView* view, const std::string& page_uri) {
  auto* state = new PageGuard{page_uri, guard::CrashLimit{}, false};
  g_object_set_data_full(G_OBJECT(view), kGuardKey, state, [](gpointer p) { delete static_cast<PageGuard*>(p); });
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(process_terminated), nullptr);
}

}  // namespace fw::detail
