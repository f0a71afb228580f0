// The program's own commands: names, argument checks, work and answers.
#pragma once

#include <fw/app.hpp>

namespace tovrin {

// Handles a request of the command bridge. Returns false when the name is not
// one of the program's commands (the bridge then refuses it with a plain text).
bool dispatch_command(fw::AppHandle& app, const fw::InvokePtr& request);

}  // namespace tovrin
