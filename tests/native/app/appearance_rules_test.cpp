/*
 * Checks three appearance rules through tables of cases. scheme_of turns a portal GVariant into an
 * optional Scheme. is_dark_theme_name recognises dark theme names. look_for combines a Scheme with
 * GTK's own prefer-dark flag and theme name to give the look to apply. Each row carries a name
 * that is streamed into the failure message, so a failing row names itself.
 */
#include "framework/appearance_rules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace fw::appearance {
namespace {

// Only an unsigned 32-bit number gives a scheme, whether bare or wrapped in one or two variants.
// Numbers outside 0 to 2, signed numbers, texts and tuples all give NoPreference, and only a null
// pointer gives no answer.
TEST(AppearanceScheme, ReadsThePortalValueThroughAnyWrapping) {
  struct Case {
    const char* name;
    GVariant* value;  // floating; taken by the case
    std::optional<Scheme> want;
  };
  const Case cases[] = {
      {"no preference", g_variant_new_uint32(0), Scheme::NoPreference},
      {"dark", g_variant_new_uint32(1), Scheme::Dark},
      {"light", g_variant_new_uint32(2), Scheme::Light},
      {"a number the portal does not define", g_variant_new_uint32(7), Scheme::NoPreference},
      {"ReadOne's single variant", g_variant_new_variant(g_variant_new_uint32(1)), Scheme::Dark},
      {"Read's variant in a variant", g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(2))),
       Scheme::Light},
      {"a signed number", g_variant_new_int32(1), Scheme::NoPreference},
      {"a text", g_variant_new_variant(g_variant_new_string("dark")), Scheme::NoPreference},
      {"a tuple holding dark", g_variant_new("(u)", 1u), Scheme::NoPreference},
  };
  for (const auto& c : cases) {
    // Sinking turns each case's floating reference into a full one that the unref below releases,
    // so every value in the table is freed once.
    GVariant* value = g_variant_ref_sink(c.value);
    EXPECT_EQ(scheme_of(value), c.want) << c.name;
    g_variant_unref(value);
  }
  EXPECT_EQ(scheme_of(nullptr), std::nullopt);
}

// A name is dark only when a non-empty base ends in "-dark" or ":dark", and the rows accept "Dark"
// as well as "dark". A bare "dark", "-dark", "-darker" or a name that merely begins with Dark is
// not dark.
TEST(AppearanceTheme, KnowsTheDarkVariantsByName) {
  struct Case {
    std::string name;
    bool dark;
  };
  const Case cases[] = {
      {"Adwaita-dark", true}, {"Arc-Dark", true},  {"Adwaita:dark", true}, {"Adwaita", false},
      {"", false},            {"-dark", false},    {"Darkness", false},    {"Adwaita-darker", false},
      {"dark", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dark_theme_name(c.name), c.dark) << c.name;
}

// Dark turns prefer-dark on and keeps the theme. Light clears prefer-dark and strips a dark
// suffix, so "Arc-Dark" becomes "Arc" and "Adwaita:dark" becomes "Adwaita". NoPreference returns
// GTK's own settings unchanged, and an empty theme name stays empty.
TEST(AppearanceLook, TheSchemeOverGtkOwnSettings) {
  struct Case {
    const char* name;
    Scheme scheme;
    // GtkLook is built as a flag and then a theme name: own is what GTK reports, and want is what
    // look_for must return.
    GtkLook own;
    GtkLook want;
  };
  const Case cases[] = {
      {"dark sets prefer-dark", Scheme::Dark, {false, "Adwaita"}, {true, "Adwaita"}},
      {"dark keeps a dark theme", Scheme::Dark, {false, "Adwaita-dark"}, {true, "Adwaita-dark"}},
      {"light clears prefer-dark", Scheme::Light, {true, "Adwaita"}, {false, "Adwaita"}},
      {"light takes the light theme of a dark variant", Scheme::Light, {false, "Arc-Dark"}, {false, "Arc"}},
      {"light over a colon variant", Scheme::Light, {true, "Adwaita:dark"}, {false, "Adwaita"}},
      {"light keeps a light theme", Scheme::Light, {false, "Yaru"}, {false, "Yaru"}},
      {"no preference keeps prefer-dark", Scheme::NoPreference, {true, "Adwaita"}, {true, "Adwaita"}},
      {"no preference keeps a dark theme", Scheme::NoPreference, {false, "Adwaita-dark"}, {false, "Adwaita-dark"}},
      {"no theme name at all", Scheme::Light, {true, ""}, {false, ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(look_for(c.scheme, c.own), c.want) << c.name;
}

}  // namespace
}  // namespace fw::appearance
