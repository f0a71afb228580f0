#include "src/commands/doc_convert.hpp"

#include "src/base/path_text.hpp"
#include "src/base/utf8.hpp"
#include "src/commands/documents.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <thread>

extern char** environ;

namespace tovrin::commands {

namespace {

class Pipe {
 public:
  Pipe() = default;
  ~Pipe() { close_both(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int open() { return ::pipe2(fds_, O_CLOEXEC) == 0 ? 0 : errno; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_write() { close_one(1); }
  void close_read() { close_one(0); }

 private:
  void close_one(int i) {
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = -1;
  }
  void close_both() {
    close_one(0);
    close_one(1);
  }
  int fds_[2] = {-1, -1};
};

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, for poll: never negative.
int millis_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

// Reads both pipes to their ends at once, so a converter that fills one pipe
// while we wait on the other cannot stall. Returns 0, ETIMEDOUT when the pipes
// are still open at `deadline`, or the error number.
int drain(int out_fd, int err_fd, std::string& out, std::string& err, Clock::time_point deadline) {
  std::array<pollfd, 2> fds{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  std::array<char, 65536> chunk;
  int open_count = 2;
  while (open_count > 0) {
    const int ready = ::poll(fds.data(), fds.size(), millis_until(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (ready == 0) return ETIMEDOUT;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, chunk.data(), chunk.size());
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return errno;
      }
      if (n == 0) {
        fds[i].fd = -1;  // poll ignores negative descriptors
        --open_count;
      } else {
        sinks[i]->append(chunk.data(), static_cast<std::size_t>(n));
      }
    }
  }
  return 0;
}

// Decodes one UTF-8 scalar at `i` of valid UTF-8 `s`; sets `len` to its length.
char32_t decode_at(const std::string& s, std::size_t i, std::size_t& len) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t b0 = b(i);
  if (b0 < 0x80) { len = 1; return b0; }
  if (b0 < 0xE0) { len = 2; return ((b0 & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu); }
  if (b0 < 0xF0) { len = 3; return ((b0 & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu); }
  len = 4;
  return ((b0 & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
}

// The characters with the Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Waits for the converter to end, until `deadline`; past it, or at once when
// `stop_now`, its whole process group (the converter and whatever it started)
// is killed and the converter reaped. Returns 0, ETIMEDOUT when the deadline
// stopped it, or the error number of waiting.
int finish(pid_t pid, int& status, Clock::time_point deadline, bool stop_now) {
  for (;;) {
    const bool late = Clock::now() >= deadline;
    if (stop_now || late) {
      ::kill(-pid, SIGKILL);
      pid_t waited;
      do {
        waited = ::waitpid(pid, &status, 0);
      } while (waited < 0 && errno == EINTR);
      return late && !stop_now ? ETIMEDOUT : 0;
    }
    const pid_t waited = ::waitpid(pid, &status, WNOHANG);
    if (waited == pid) return 0;
    if (waited < 0 && errno != EINTR) return errno;
    // Both pipes are closed, so it is ending; this wait is short but for a
    // converter that closed its output and went on.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A folder of our own under the system's temporary folder, removed with
// everything in it when the object goes.
class PrivateDir {
 public:
  PrivateDir() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tovrin-doc-XXXXXX").string();
    if (ec) pattern = "/tmp/tovrin-doc-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    else error_ = errno;
  }
  ~PrivateDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

// How a Word document begins: the compound file that holds Word 97 and later
// and Word 6 and 7 documents, or the stream of a Word 2 document.
bool looks_like_word(const std::string& head) {
  static constexpr unsigned char kCompoundFile[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  static constexpr unsigned char kWord2[] = {0xDB, 0xA5};
  const auto begins = [&](const unsigned char* magic, std::size_t size) {
    return head.size() >= size && std::equal(magic, magic + size, reinterpret_cast<const unsigned char*>(head.data()));
  };
  return begins(kCompoundFile, sizeof kCompoundFile) || begins(kWord2, sizeof kWord2);
}

// How the converter ended, for a detail: "wvWare exited with status 255",
// "wvWare was ended by signal 11 (Segmentation fault)".
std::string ending_text(const std::string& program, int status) {
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    const char* name = ::strsignal(number);
    return program + " was ended by signal " + std::to_string(number) + (name ? " (" + std::string(name) + ")" : "");
  }
  return program + " exited with status " + std::to_string(WEXITSTATUS(status));
}

// The detail of a conversion that failed without a word on its error output
// (wv's converter, for one, says nothing for a file it cannot read): why the
// file could not be opened; that it is no Word document, and how the
// converter ended; or how the converter ended.
std::string silent_failure_detail(const std::string& path, const std::string& program, int status) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return os_error_text(errno);
  char head[8];
  ssize_t n;
  do {
    n = ::read(fd, head, sizeof head);
  } while (n < 0 && errno == EINTR);
  const int read_error = n < 0 ? errno : 0;
  ::close(fd);
  if (read_error != 0) return os_error_text(read_error);
  if (!looks_like_word(std::string(head, static_cast<std::size_t>(n))))
    return "not a Word document (" + ending_text(program, status) + ")";
  return ending_text(program, status);
}

std::string seconds_text(std::chrono::milliseconds limit) {
  const auto tenths = (limit.count() + 50) / 100;
  return std::to_string(tenths / 10) + (tenths % 10 != 0 ? "." + std::to_string(tenths % 10) : "");
}

}  // namespace

std::vector<std::string> doc_converter_command(const std::string& path, const std::string& picture_dir) {
#if defined(__APPLE__)
  (void)picture_dir;
  return {"textutil", "-convert", "html", "-stdout", path};
#else
  return {"wvWare", "--dir=" + picture_dir, path};
#endif
}

std::string trim_unicode_space(const std::string& text) {
  // Scan forward once, remembering where the first and the last non-space
  // characters lie; `text` is valid UTF-8 (it comes from utf8_lossy).
  std::size_t begin = std::string::npos, end = 0;
  for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
    if (!is_unicode_space(decode_at(text, i, len))) {
      if (begin == std::string::npos) begin = i;
      end = i + len;
    }
  }
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin);
}

Result<std::string> convert_doc_html(const std::string& path, std::chrono::milliseconds time_limit) {
  if (!ends_with_doc(path)) return AppError::of("docOnly");
  // The path is handed on as one argument; a NUL inside it would cut it short.
  if (has_interior_nul(path)) return AppError::with_errno("textutilFailed", kInvalidPathErrno);
  // A pipe or a device named like a document would keep the converter reading
  // for ever, and a folder has nothing to convert. A missing path goes on to
  // the converter, which says why it cannot read it.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    return AppError::with("docConvertFailed", "not a regular file");
  const Clock::time_point deadline = Clock::now() + time_limit;

  // wv writes the pictures it finds beside the document unless told where;
  // they go to a folder of ours instead, gone once the conversion is over.
  const PrivateDir pictures;
  if (pictures.path().empty()) return AppError::with_errno("textutilFailed", pictures.error());
  const std::vector<std::string> command = doc_converter_command(path, pictures.path());
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Pipe out, err;
  if (const int e = out.open()) return AppError::with_errno("textutilFailed", e);
  if (const int e = err.open()) return AppError::with_errno("textutilFailed", e);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
  // A group of its own, so that a stop also reaches what the converter started.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawn_error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) return AppError::with_errno("textutilFailed", spawn_error);
  out.close_write();
  err.close_write();

  std::string stdout_bytes, stderr_bytes;
  const int drain_error = drain(out.read_end(), err.read_end(), stdout_bytes, stderr_bytes, deadline);
  // Closing our ends first lets a converter still writing end on a broken pipe
  // instead of blocking the wait below.
  out.close_read();
  err.close_read();

  int status = 0;
  const int wait_error = finish(pid, status, deadline, drain_error != 0);
  if (drain_error == ETIMEDOUT || wait_error == ETIMEDOUT)
    return AppError::with("docConvertFailed", "the converter did not finish within " + seconds_text(time_limit) + " s");
  if (wait_error != 0) return AppError::with_errno("textutilFailed", wait_error);
  if (drain_error != 0) return AppError::with_errno("textutilFailed", drain_error);

  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string detail = trim_unicode_space(utf8_lossy(stderr_bytes));
    if (detail.empty()) detail = silent_failure_detail(path, command.front(), status);
    return AppError::with("docConvertFailed", detail);
  }
  return utf8_lossy(stdout_bytes);
}

}  // namespace tovrin::commands
