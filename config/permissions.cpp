// The page's grants. Fixed when the program is built: each operation named here
// may be called by the main window's own page; every other facility call is
// refused before it runs. The program's own commands are not listed: they are
// always open to the page.
#include "config/context.hpp"

#include <initializer_list>
#include <string>
#include <vector>

namespace tovrin::config {

namespace {

struct Group {
  const char* name;
  std::initializer_list<const char*> operations;
};

// Resolved from the shell's default permission sets of each group, plus the
// window drag operations, the dialog facility and clipboard text writing.
const Group kGranted[] = {
    {"window",
     {"title", "theme", "inner_position", "outer_position", "inner_size", "outer_size", "scale_factor",
      "is_focused", "is_visible", "is_enabled", "is_maximized", "is_minimized", "is_fullscreen",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_decorated",
      "is_always_on_top", "get_all_windows", "available_monitors", "current_monitor", "primary_monitor",
      "monitor_from_point", "cursor_position", "activity_name", "scene_identifier",
      "internal_toggle_maximize", "start_dragging", "answer_close"}},
    {"menu",
     {"new", "create_default", "append", "prepend", "insert", "remove", "remove_at", "items", "get",
      "popup", "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "set_as_windows_menu",
      "text", "set_text", "is_enabled", "set_enabled", "is_checked", "set_checked", "set_accelerator",
      "set_icon"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_left_click_action", "set_title", "set_tooltip", "set_visible",
      "set_temp_dir_path"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"app", {"name", "version", "identifier", "bundle_type", "shell_version", "register_listener",
             "remove_listener", "supports_multiple_windows"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
    {"dialog", {"message", "open", "save"}},
    {"resources", {"close"}},
    {"clipboard", {"write_text"}},
};

}  // namespace

fw::Permissions command_permissions() {
  std::vector<fw::Grant> grants;
  for (const Group& group : kGranted) {
    for (const char* op : group.operations) {
      grants.push_back(fw::Grant{std::string(group.name) + "." + op, {kMainWindowLabel}, true});
    }
  }
  return fw::Permissions(std::move(grants));
}

}  // namespace tovrin::config
