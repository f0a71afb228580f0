// Paths reach the commands as JSON text, which may carry a NUL byte. The system
// calls take C strings and would act on the part before the NUL, a different
// file. Such a path names no file at all: every command treats it the way the
// operating system treats an invalid file name.
#pragma once

#include <cerrno>
#include <string_view>

namespace tovrin {

// True when `path` holds a NUL byte anywhere, so it cannot be handed to a system call.
inline bool has_interior_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

// The error number a system call reports for a path it cannot take ("Invalid argument").
inline constexpr int kInvalidPathErrno = EINVAL;

}  // namespace tovrin
