/*
 * Clamps a requested opacity and applies it to the main window, turning a framework error into an
 * "nsWindowFailed" record.
 */
#include "src/commands/window_alpha.hpp"

#include "config/context.hpp"

#include <algorithm>

namespace tovrin::commands {

double clamp_window_alpha(double alpha) {
  // Example: 0.1 gives 0.3, 1.5 gives 1, and 0.7 stays 0.7.
  return std::min(std::max(alpha, 0.3), 1.0);
}

Status set_window_alpha(fw::AppHandle& app, double alpha) {
  fw::Window* window = app.get_window(config::kMainWindowLabel);
  if (!window) return Unit{};
  try {
    window->set_opacity(clamp_window_alpha(alpha));
  } catch (const fw::Error& error) {
    return AppError::with("nsWindowFailed", error.what());
  }
  return Unit{};
}

}  // namespace tovrin::commands
