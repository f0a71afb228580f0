// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tovrin::testing {

class ScratchDir {
 public:
  // `mkdtemp` replaces the trailing XXXXXX in place, which is why the pattern is a mutable string.
  // Any failure aborts the whole test process rather than letting tests run without a folder.
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrin-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    ::chmod(path_.c_str(), 0755);  // reachable by the unprivileged user some tests switch to
  }
  ~ScratchDir() {
    // Removal errors are swallowed so the destructor never throws, for example when a test has
    // already removed part of the tree.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copying is deleted because two copies would both remove the same folder.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Joins with one slash, so dir / "sub/old.md" names a nested path whose parent must already
  // exist before anything is written there.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement, and trunc
  // leaves exactly these bytes in the file.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tovrin::testing
