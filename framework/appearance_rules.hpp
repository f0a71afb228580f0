// How the desktop's light or dark preference becomes GTK settings. The web view
// answers the page's `prefers-color-scheme` query from GTK's own settings: it
// reports dark when "gtk-application-prefer-dark-theme" is set or when the theme
// name is a dark variant ("Adwaita-dark"), and it tells the page when either
// changes. The desktop states its preference through the settings portal's
// "color-scheme" value; these rules decide what to set from it.
#pragma once

#include <glib.h>

#include <cstdint>
#include <optional>
#include <string>

namespace fw::appearance {

// The settings portal's names.
inline constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
inline constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
inline constexpr const char* kNamespace = "org.freedesktop.appearance";
inline constexpr const char* kKey = "color-scheme";

// The portal's "color-scheme" values.
enum class Scheme : std::uint32_t { NoPreference = 0, Dark = 1, Light = 2 };

// The two GTK settings the web view reads.
struct GtkLook {
  bool prefer_dark = false;
  std::string theme_name;
  bool operator==(const GtkLook&) const = default;
};

// The scheme a portal value stands for. The value is the "color-scheme" answer of
// ReadOne or Read or the value of a SettingChanged signal: a uint32, possibly
// wrapped in one or more variants (older portals answer Read with a variant in a
// variant). Anything else, or a number the portal does not define, is no
// preference; a null value is nothing at all.
std::optional<Scheme> scheme_of(GVariant* value);

// Whether a theme name is the dark variant of a named theme ("Adwaita-dark").
bool is_dark_theme_name(const std::string& name);

// The GTK settings for `scheme`, given GTK's own settings before any portal value
// was applied. No preference keeps GTK's own settings; dark sets the prefer-dark
// flag; light clears it and, when GTK's own theme is a dark variant of a theme,
// uses the light theme of the same name.
GtkLook look_for(Scheme scheme, const GtkLook& own);

}  // namespace fw::appearance
