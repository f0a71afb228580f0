/*
 * Turns the settings portal's "color-scheme" value into a Scheme, and a Scheme plus GTK's own
 * settings into the settings to apply. scheme_of peels nested variants, holding its own reference
 * at each step, while look_for and is_dark_theme_name share one suffix test.
 */
#include "appearance_rules.hpp"

#include <array>
#include <string_view>

namespace fw::appearance {

namespace {

// The endings by which the web view takes a theme name for a dark one.
constexpr std::array<std::string_view, 3> kDarkSuffixes = {"-dark", "-Dark", ":dark"};

std::string_view dark_suffix_of(std::string_view name) {
  for (std::string_view suffix : kDarkSuffixes) {
    // The strict > means a name that is only a suffix, such as "-dark", is no dark variant;
    // "Adwaita-dark" gives "-dark".
    if (name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return suffix;
  }
  return {};
}

}  // namespace

std::optional<Scheme> scheme_of(GVariant* value) {
  if (!value) return std::nullopt;
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  Scheme scheme = Scheme::NoPreference;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
    const guint32 n = g_variant_get_uint32(inner);
    if (n == guint32(Scheme::Dark)) scheme = Scheme::Dark;
    else if (n == guint32(Scheme::Light)) scheme = Scheme::Light;
  }
  g_variant_unref(inner);
  return scheme;
}

bool is_dark_theme_name(const std::string& name) { return !dark_suffix_of(name).empty(); }

GtkLook look_for(Scheme scheme, const GtkLook& own) {
  switch (scheme) {
    case Scheme::Dark:
      return {true, own.theme_name};
    case Scheme::Light: {
      const std::string_view suffix = dark_suffix_of(own.theme_name);
      // With no dark suffix the subtracted size is zero and the name stays whole; "Adwaita:dark"
      // becomes "Adwaita".
      return {false, own.theme_name.substr(0, own.theme_name.size() - suffix.size())};
    }
    case Scheme::NoPreference:
      break;
  }
  return own;
}

}  // namespace fw::appearance
