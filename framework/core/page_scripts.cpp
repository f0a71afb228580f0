/*
 * Builds one script text for a page. The internals run inside a function that receives the page
 * settings (key, ipc, local file base, window label) as JSON. The drag-region script follows, then
 * each non-empty plugin script in its own function.
 */
#include <fwcore/events.hpp>
#include <fwcore/page_scripts.hpp>

#include <nlohmann/json.hpp>

namespace fw::core {

std::string page_scripts(const PageConfig& config, std::string_view internals, std::string_view drag_region,
                         const std::vector<std::string>& plugin_scripts) {
  const nlohmann::json settings = {
      {"key", config.key},
      {"ipc", config.ipc},
      {"localFileBase", config.local_file_base},
      {"windowLabel", config.window_label},
  };
  std::string out = "(function(__tovrin_config){\n";
  out += internals;
  out += "\n})(" + to_json_text(settings) + ");\n";
  out += drag_region;
  for (const auto& script : plugin_scripts) {
    // The leading ";" keeps a plugin script from joining onto the last expression of the text
    // before it.
    if (!script.empty()) out += "\n;(function(){\n" + script + "\n})();\n";
  }
  return out;
}

}  // namespace fw::core
