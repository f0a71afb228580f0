// How long a save of a large document takes now that it survives a crash,
// beside the write it replaced and beside the least a save that survives a
// crash costs, for a file with one name (replaced through a new file) and a
// file with two names (written in place after a record of its text):
// - before: the old save, the text written over the file in place, not flushed;
// - now: write_file, answered once the text is on disk;
// - floor: the bare system calls of a replace that survives a crash: a new file
//   written and flushed, renamed over the document, the folder flushed.
// Works in a temporary folder beside the given one (default: the system's
// temporary folder), which it removes afterwards.
//   tovrin_save_bench [--mib N (default 21)] [--runs N (default 5)] [--in FOLDER]
#include "src/commands/documents.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

bool write_all_at(int fd, const std::string& text, off_t at, std::size_t from, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::pwrite(fd, text.data() + from, length, at);
    if (n <= 0) return false;
    from += static_cast<std::size_t>(n);
    at += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// The save as it was: reserve, write the tail, then the head, cut; no flush.
bool old_save(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  const auto size = static_cast<off_t>(text.size());
  (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
  bool ok = true;
  if (size > st.st_size) ok = write_all_at(fd, text, st.st_size, static_cast<std::size_t>(st.st_size), text.size() - st.st_size);
  ok = ok && write_all_at(fd, text, 0, 0, static_cast<std::size_t>(std::min<off_t>(size, st.st_size)));
  if (ok && size < st.st_size) ok = ::ftruncate(fd, size) == 0;
  ::close(fd);
  return ok;
}

// The bare replace that survives a crash.
bool floor_save(const std::string& folder, const std::string& name, const std::string& text) {
  const std::string temp = folder + "/.floor-" + name;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write_all_at(fd, text, 0, 0, text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  ok = ok && ::rename(temp.c_str(), (folder + "/" + name).c_str()) == 0;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ok = ok && dir >= 0 && ::fsync(dir) == 0;
  if (dir >= 0) ::close(dir);
  return ok;
}

[[noreturn]] void usage(int status) {
  std::fprintf(status == 0 ? stdout : stderr, "usage: tovrin_save_bench [--mib N] [--runs N] [--in FOLDER]\n");
  std::exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  int mib = 21, runs = 5;
  std::string in = std::filesystem::temp_directory_path().string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") usage(0);
    if (i + 1 >= argc) usage(2);
    if (arg == "--mib") mib = std::atoi(argv[++i]);
    else if (arg == "--runs") runs = std::atoi(argv[++i]);
    else if (arg == "--in") in = argv[++i];
    else usage(2);
  }
  if (mib <= 0 || runs <= 0) usage(2);

  std::string folder = in + "/tovrin-save-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror(folder.c_str());
    return 1;
  }
  const std::string journal = folder + "/journal";
  std::string line(99, 'x');
  line += '\n';
  std::string old_text;
  while (old_text.size() < static_cast<std::size_t>(mib) << 20) old_text += line;
  // Typing one character at the start moves every byte after it.
  const std::string new_text = "Q" + old_text;

  std::printf("saving a %d MiB document that grew by one byte at its start, median of %d runs, in %s:\n", mib, runs,
              in.c_str());
  for (const bool two_names : {false, true}) {
    const std::string path = folder + "/doc.txt";
    std::vector<double> before, now, floor;
    auto timed = [](const std::function<bool()>& save) {
      ::sync();  // each save starts from a quiet disk
      const auto start = Clock::now();
      if (!save()) {
        std::perror("save");
        std::exit(1);
      }
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    for (int run = 0; run < runs; ++run) {
      ::unlink((folder + "/second name.txt").c_str());
      put(path, old_text);
      if (two_names) ::link(path.c_str(), (folder + "/second name.txt").c_str());
      before.push_back(timed([&] { return old_save(path, new_text); }));
      put(path, old_text);
      now.push_back(timed([&] { return tovrin::commands::write_file(path, new_text, journal).ok(); }));
      put(path, old_text);
      floor.push_back(timed([&] { return floor_save(folder, "doc.txt", new_text); }));
    }
    std::printf("  %s\n", two_names ? "a file with two names (written in place after a record of its text)"
                                    : "a file with one name (replaced through a new file)");
    std::printf("    before: in place, not flushed     %9.1f ms\n", median(before));
    std::printf("    now: write_file, flushed          %9.1f ms\n", median(now));
    std::printf("    floor: new file, fsync, rename    %9.1f ms\n", median(floor));
    std::printf("    now / floor                       %9.2fx\n", median(now) / std::max(median(floor), 1e-6));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
