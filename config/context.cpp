#include "config/context.hpp"

#include <algorithm>
#include <cmath>

namespace tovrin::config {

namespace {

fw::WindowSettings main_window() {
  fw::WindowSettings w;
  w.label = kMainWindowLabel;
  w.page = "index.html";
  w.title = "Tovrin";
  w.width = 1200;
  w.height = 800;
  w.min_width = 800;
  w.min_height = 500;
  w.overlay_title_bar = true;
  w.hidden_title = true;
  w.drop_files = true;
  w.zoom_hotkeys = false;
  w.incognito = false;
  w.link_previews = true;
  return w;
}

// What a picture may ask of the web view, measured there: a decoded picture
// takes about 10 bytes a pixel at its peak (a 70 Mpx picture brings the web
// process to about 1 GB, 400 Mpx to 3.5 GB and more), so 75 Mpx keeps an A3
// page scanned at 600 dpi (69.6 Mpx). A turbulence octave, a kernel element
// or a simple pass over a filter's region takes about 11 ns a pixel, so one
// filter of 64 passes over a full window's picture holds the page about a
// second; a filter used many times costs each use. Entities unfold to at most
// 64 KiB of text (those of drawing programs name a few addresses).
fw::PictureBounds picture_bounds() {
  fw::PictureBounds b;
  b.max_pixels = 75'000'000;
  b.max_svg_bytes = 32ull << 20;
  b.max_svg_entity_bytes = 64 << 10;
  b.max_svg_filter_cost = 64;
  b.max_svg_filter_total = 640;
  return b;
}

fw::SecuritySettings security() {
  fw::SecuritySettings s;
  s.csp.clear();
  s.freeze_prototype = false;
  s.isolation = false;
  s.local_files.enabled = true;
  s.local_files.allow = {"**"};
  s.local_files.deny = {};
  s.local_files.require_literal_leading_dot = true;
  s.local_files.pictures = picture_bounds();
  return s;
}

}  // namespace

fw::Icon default_window_icon() {
  // A rounded page in the accent colour with a folded corner, drawn once here
  // so that the program carries no icon file.
  constexpr unsigned kSize = 32;
  fw::Icon icon;
  icon.width = icon.height = kSize;
  icon.rgba.assign(kSize * kSize * 4, 0);
  auto inside_rounded = [](double x, double y) {
    const double r = 6, lo = 3, hi = 28;
    double cx = std::clamp(x, lo + r, hi - r), cy = std::clamp(y, lo + r, hi - r);
    return x >= lo && x <= hi && y >= lo && y <= hi && std::hypot(x - cx, y - cy) <= r;
  };
  for (unsigned y = 0; y < kSize; ++y) {
    for (unsigned x = 0; x < kSize; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      if (!inside_rounded(px, py)) continue;
      std::uint8_t* p = &icon.rgba[(y * kSize + x) * 4];
      const bool fold = px + (31 - py) > 47;     // the folded top-right corner
      const bool line = (y == 12 || y == 17 || y == 22) && x >= 9 && x <= (y == 22 ? 17u : 22u);
      if (fold) { p[0] = 0xb8; p[1] = 0xd4; p[2] = 0xf5; }
      else if (line) { p[0] = p[1] = p[2] = 0xff; }
      else { p[0] = 0x2f; p[1] = 0x6f; p[2] = 0xd6; }
      p[3] = 0xff;
    }
  }
  return icon;
}

fw::Context build_context(fw::AssetStore assets) {
  fw::Context c;
  c.package.product_name = kProductName;
  c.package.version = fw::Version::parse(kVersion);
  c.package.description = "Tovrin - 快速浏览本地 Markdown 文件";
  c.package.identifier = kIdentifier;
  c.windows = {main_window()};
  c.security = security();
  c.global_script_interface = false;
  c.default_window_icon = default_window_icon();
  c.permissions = command_permissions();
  c.assets = std::move(assets);
  return c;
}

}  // namespace tovrin::config
