// The queue of documents the operating system handed over, waiting for the page.
#pragma once

#include "src/base/guarded.hpp"

#include <string>
#include <vector>

namespace tovrin::commands {

// Managed state: path texts in arrival order; no limit, duplicates kept.
struct PendingOpenFiles {
  Guarded<std::vector<std::string>> queue;
};

// Appends `paths` in order; returns false (and drops them) when the lock is
// poisoned.
bool queue_open_files(PendingOpenFiles& state, std::vector<std::string> paths);

// Takes the whole queue, leaving it empty. A poisoned lock is a fatal stop.
std::vector<std::string> take_pending_open_files(PendingOpenFiles& state);

}  // namespace tovrin::commands
