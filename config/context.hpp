// The built-in configuration: everything the shell is built from, made from
// constants at every start. The native side has no configuration file, no
// command-line options and no settings of its own.
#pragma once

#include <fw/context.hpp>

namespace tovrin::config {

inline constexpr const char* kMainWindowLabel = "main";
inline constexpr const char* kProductName = "Tovrin";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "app.tovrin.Tovrin";

// The page's grants: which facility operations the main window's own page may call.
fw::Permissions command_permissions();

// The 32 x 32 RGBA window icon.
fw::Icon default_window_icon();

// Builds the start-up context, moving the embedded store into it.
fw::Context build_context(fw::AssetStore assets);

}  // namespace tovrin::config
