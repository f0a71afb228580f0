// The identity of a file as the page keeps it between a read and a save.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace tovrin::commands {

// Which file it is (device and inode) and which content it holds (size and
// modification time in nanoseconds), as one text
// ("2049:1234:27:1700000000123456789"). A file replaced by another (a save by
// rename, a link swapped in) or written to since changes it.
inline std::string identity_of(const struct stat& st) {
  const auto mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return std::to_string(static_cast<std::uint64_t>(st.st_dev)) + ":" +
         std::to_string(static_cast<std::uint64_t>(st.st_ino)) + ":" + std::to_string(static_cast<std::int64_t>(st.st_size)) +
         ":" + std::to_string(mtime_ns);
}

}  // namespace tovrin::commands
