// The script the framework runs in the page's top frame before the page's own:
// its internals with their settings, the drag region, then each plugin's script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fw::core {

// What the internals read from the enclosing function's scope.
struct PageConfig {
  std::string key;              // the per-launch key of the command bridge
  std::string ipc;              // the bridge's base URL
  std::string local_file_base;  // the local-file service's base URL; empty when it does not run
  std::string window_label;
};

// The internals run inside a function that receives `config` as JSON; each
// non-empty plugin script runs inside a function of its own, so their names
// stay apart.
std::string page_scripts(const PageConfig& config, std::string_view internals, std::string_view drag_region,
                         const std::vector<std::string>& plugin_scripts);

}  // namespace fw::core
