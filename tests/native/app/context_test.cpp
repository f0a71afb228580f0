/*
 * Pins the program's built-in startup configuration and its command permission table.
 * build_context, given a default-constructed AssetStore, must yield the package data, the single
 * main window's settings, the security settings and a default window icon. command_permissions is
 * checked for its size, for unique operations, and for which operation, window and locality
 * combinations it allows.
 */
#include "config/context.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tovrin {
namespace {

TEST(StartupContext, HoldsTheBuiltInConfiguration) {
  const fw::Context c = config::build_context(fw::AssetStore());
  EXPECT_EQ(c.package.product_name, "Tovrin");
  EXPECT_EQ(c.package.version.major, 0u);
  EXPECT_EQ(c.package.version.minor, 1u);
  EXPECT_EQ(c.package.version.patch, 0u);
  EXPECT_EQ(c.package.description, "Tovrin - 快速浏览本地 Markdown 文件");
  ASSERT_EQ(c.windows.size(), 1u);
  const fw::WindowSettings& w = c.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.page, "index.html");
  EXPECT_EQ(w.title, "Tovrin");
  // Comparing pairs shows both dimensions together when a failure is reported.
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1200, 800));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(800, 500));
  EXPECT_TRUE(w.overlay_title_bar && w.hidden_title && w.drop_files);
  EXPECT_FALSE(w.zoom_hotkeys || w.incognito || w.transparent || w.maximized);
  EXPECT_TRUE(c.security.csp.empty());
  EXPECT_TRUE(c.security.local_files.enabled);
  EXPECT_EQ(c.security.local_files.allow, std::vector<std::string>{"**"});
  EXPECT_TRUE(c.security.local_files.deny.empty());
  EXPECT_FALSE(c.global_script_interface);
  EXPECT_EQ(c.default_window_icon.width, 32u);
  // 4096 bytes is 32 × 32 pixels at 4 bytes each for RGBA, which matches the width of 32 checked
  // above.
  EXPECT_EQ(c.default_window_icon.rgba.size(), 4096u);
}

// allows takes the operation, the window label and whether the request is local. Only the main
// window's local page gets grants. The program's own commands, such as is_dir, are not in the
// table at all.
TEST(Permissions, GrantsTheTableToTheMainWindowsOwnPageOnly) {
  const fw::Permissions p = config::command_permissions();
  EXPECT_EQ(p.grants().size(), 98u);
  std::set<std::string> names;
  for (const auto& g : p.grants()) names.insert(g.operation);
  // The set also has 98 members, so no operation is granted twice.
  EXPECT_EQ(names.size(), 98u);

  struct Case {
    const char* operation;
    const char* window;
    bool local;
    bool allowed;
  };
  const Case cases[] = {
      {"window.start_dragging", "main", true, true},
      {"window.internal_toggle_maximize", "main", true, true},
      {"window.answer_close", "main", true, true},
      {"event.listen", "main", true, true},
      {"event.unlisten", "main", true, true},
      {"dialog.message", "main", true, true},
      {"dialog.open", "main", true, true},
      {"dialog.save", "main", true, true},  // granted though nothing asks for it
      {"clipboard.write_text", "main", true, true},
      {"clipboard.read_text", "main", true, false},
      {"clipboard.write_html", "main", true, false},
      {"window.close", "main", true, false},
      {"window.set_size", "main", true, false},
      {"window.create", "main", true, false},
      {"webview.create_webview", "main", true, false},
      {"clipboard.write_text", "other", true, false},
      {"clipboard.write_text", "main", false, false},
      {"is_dir", "main", true, false},  // the program's own commands are not in the table
  };
  for (const auto& c : cases) {
    // Labels any failure with the operation that was tested.
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(p.allows(c.operation, c.window, c.local), c.allowed);
  }
}

}  // namespace
}  // namespace tovrin
