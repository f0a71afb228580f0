// Whole-window translucency.
#pragma once

#include "src/base/app_error.hpp"

#include <fw/app.hpp>

namespace tovrin::commands {

// The effective opacity: never more transparent than 0.3, never above 1.
double clamp_window_alpha(double alpha);

// Sets the main window's opacity; success without effect when there is no main window.
Status set_window_alpha(fw::AppHandle& app, double alpha);

}  // namespace tovrin::commands
