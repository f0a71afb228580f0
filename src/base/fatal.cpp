/*
 * Flushes standard error before _Exit, which skips stdio flushing, destructors and atexit
 * handlers.
 */
#include "src/base/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace tovrin {

void fatal_stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace tovrin
