// Everything the shell is built from: made once before the shell starts and
// read-only afterwards.
#pragma once

#include <fw/assets.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fw {

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  static Version parse(const std::string& text);  // "0.1.0"; throws on bad text
};

struct PackageInfo {
  std::string product_name;
  Version version;
  std::string description;
  std::string identifier;  // reverse-domain application id
};

struct WindowSettings {
  std::string label;
  std::string page;   // served from the store, e.g. "index.html"
  std::string title;
  int width = 800, height = 600;          // content area, logical pixels
  int min_width = 0, min_height = 0;      // 0 = none
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true, shadow = true, transparent = false;
  bool visible = true, focus = true, maximized = false, fullscreen = false;
  bool always_on_top = false, always_on_bottom = false, visible_on_all_workspaces = false;
  bool content_protected = false, accept_first_mouse = false;
  bool overlay_title_bar = false;  // title bar transparent, laid over the page
  bool hidden_title = false;
  bool drop_files = true;          // dropped files go to the page as a drop event
  bool zoom_hotkeys = false;       // the web view's own zoom keys
  bool incognito = false;          // false: persistent web storage
  bool link_previews = true;
};

// What a picture served through the local-file URL service may ask of the web
// view that decodes it. A picture past a bound is refused, and the answer says
// which bound it went past, so that the page can say why it shows no picture.
struct PictureBounds {
  std::uint64_t max_pixels = 0;             // pixels a raster picture's header may declare
  std::uint64_t max_svg_bytes = 0;          // the longest SVG read through before it is served
  std::uint64_t max_svg_entity_bytes = 0;   // text an SVG's entities may unfold to
  double max_svg_filter_cost = 0;           // steps per pixel one SVG filter may take
  double max_svg_filter_total = 0;          // the same over every use of every filter
};

// Which local files the page may load through the local-file URL service.
struct LocalFileScope {
  bool enabled = false;
  std::vector<std::string> allow;  // glob patterns; "**" = every path
  std::vector<std::string> deny;
  // "*" and "**" never match a component beginning with "." unless the pattern
  // names the dot itself.
  bool require_literal_leading_dot = true;
  // Pictures are served as they stand when this is empty.
  std::optional<PictureBounds> pictures;
};

struct SecuritySettings {
  std::string csp;  // empty: nothing added to the served page
  bool freeze_prototype = false;
  bool isolation = false;
  LocalFileScope local_files;
};

struct Icon {
  std::vector<std::uint8_t> rgba;
  unsigned width = 0, height = 0;
};

// One granted facility operation: the operation's name (as "window.start_dragging"),
// the window label patterns it is granted to, and whether remote origins get it.
struct Grant {
  std::string operation;
  std::vector<std::string> windows;
  bool local_origin_only = true;
};

class Permissions {
 public:
  Permissions() = default;
  explicit Permissions(std::vector<Grant> grants) : grants_(std::move(grants)) {}
  // True when `operation` is granted to the window `window_label` for content of
  // the application's own origin (`local_origin`) or, if not local, when the
  // grant admits remote content.
  bool allows(const std::string& operation, const std::string& window_label, bool local_origin) const;
  const std::vector<Grant>& grants() const { return grants_; }

 private:
  std::vector<Grant> grants_;
};

struct Context {
  PackageInfo package;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  bool global_script_interface = false;
  Icon default_window_icon;
  Permissions permissions;
  AssetStore assets;
};

}  // namespace fw
