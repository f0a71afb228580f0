// Native start-up.
#pragma once

namespace tovrin {

// Registers the facilities, the managed states and the command handler, builds
// the start-up context on its own thread, builds the application and runs the
// event loop until the application quits. Returns the exit status.
int run(int argc, char** argv);

}  // namespace tovrin
