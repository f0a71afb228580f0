// The stop for failures the process cannot go on after (start-up, a poisoned
// queue lock): a message on standard error and exit status 101, no unwinding.
#pragma once

#include <string>

namespace tovrin {

// Writes `message` to standard error and ends the process with status 101.
[[noreturn]] void fatal_stop(const std::string& message);

}  // namespace tovrin
