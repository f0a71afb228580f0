#include "src/commands/documents.hpp"

#include "src/base/path_text.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace tovrin::commands {

namespace {

// Lower-casing the whole path and comparing its end with an ASCII suffix gives
// the same answer as folding only the suffix's bytes to ASCII lower case: no
// non-ASCII character lower-cases to one of the letters of ".docx", ".xlsx",
// ".xls", ".pptx" or ".doc", and the bytes of a multi-byte UTF-8 character are
// never ASCII, so they can never match (whatever their lower-cased length).
bool lower_ends_with(std::string_view path, std::string_view suffix) {
  if (path.size() < suffix.size()) return false;
  const std::string_view tail = path.substr(path.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

constexpr std::size_t kBinaryProbeBytes = 8192;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The identity of the file behind `st`: which file it is (device and inode) and
// which content it holds (size and modification time in nanoseconds). A file
// replaced by another (an editor's save by rename, a link swapped in) or
// written to since changes it.
std::string identity_of(const struct stat& st) {
  const auto mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return std::to_string(static_cast<std::uint64_t>(st.st_dev)) + ":" +
         std::to_string(static_cast<std::uint64_t>(st.st_ino)) + ":" + std::to_string(static_cast<std::int64_t>(st.st_size)) +
         ":" + std::to_string(mtime_ns);
}

// Metadata of `path`, following links; the error number on failure.
int stat_path(const std::string& path, struct stat& st) {
  if (has_interior_nul(path)) return kInvalidPathErrno;
  if (::stat(path.c_str(), &st) != 0) return errno;
  return 0;
}

// Writes all of `data` at `offset`; 0 or the error number.
int pwrite_all(int fd, std::string_view data, off_t offset) {
  while (!data.empty()) {
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return 0;
}

// Sequential write for what is not a regular file (a device, a FIFO with a reader).
int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// Replaces the contents of the open regular file `fd` (old length `old_size`)
// so that no failure that can be foreseen leaves it shorter or emptied:
// 1. reserve the blocks of the new length without changing the size, so a full
//    disk or quota is found before a byte is touched;
// 2. write the part beyond the old end first; if that fails, cut the file back
//    to its old length, which leaves the old contents as they were;
// 3. only then overwrite the old bytes, and finally cut to the new length.
int replace_contents(int fd, off_t old_size, std::string_view content) {
  const auto new_size = static_cast<off_t>(content.size());
  if (new_size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size) != 0) {
    const int error = errno;
    // A file system without reservation still gets the tail-first order below.
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
      (void)::ftruncate(fd, old_size);  // releases any blocks reserved past the end
      return error;
    }
  }
  if (new_size > old_size) {
    if (const int error = pwrite_all(fd, content.substr(static_cast<std::size_t>(old_size)), old_size)) {
      (void)::ftruncate(fd, old_size);
      return error;
    }
  }
  const std::size_t head = static_cast<std::size_t>(std::min(old_size, new_size));
  if (const int error = pwrite_all(fd, content.substr(0, head), 0)) return error;
  if (new_size < old_size && ::ftruncate(fd, new_size) != 0) return errno;
  return 0;
}

}  // namespace

bool is_office_document(std::string_view path) {
  static constexpr std::array<std::string_view, 4> kOfficeExtensions{".docx", ".xlsx", ".xls", ".pptx"};
  return std::any_of(kOfficeExtensions.begin(), kOfficeExtensions.end(),
                     [&](std::string_view ext) { return lower_ends_with(path, ext); });
}

bool ends_with_doc(std::string_view path) { return lower_ends_with(path, ".doc"); }

Result<DocumentBytes> read_document(const std::string& path, std::optional<std::uint64_t> max_bytes) {
  struct stat st {};
  if (const int error = stat_path(path, st)) return AppError::with_errno("accessFailed", error);
  if (S_ISDIR(st.st_mode)) return AppError::of("pathIsDirFile");

  // Without O_NONBLOCK, opening a FIFO waits for a writer; the kind of the
  // opened file is then checked so that nothing but a regular file is read
  // (a FIFO or a device could block or never end).
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return AppError::with_errno("readFailed", errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return AppError::with_errno("readFailed", errno);
  if (S_ISDIR(opened.st_mode)) return AppError::with_errno("readFailed", EISDIR);
  if (!S_ISREG(opened.st_mode)) return AppError::with_errno("readFailed", EINVAL);
  // Taken before the bytes: should the file change while it is read, the
  // identity is already older than the file, and a save asks first.
  std::string identity = identity_of(opened);

  // Read to the end rather than to the recorded size: some regular files
  // (under /proc, or one still growing) report a size that is not their length.
  // A bound keeps a huge file (or one that never ends) from filling memory.
  const std::uint64_t limit = max_bytes.value_or(std::numeric_limits<std::uint64_t>::max());
  std::vector<std::uint8_t> bytes;
  // A little room beyond the bytes, so that whatever the reply appends does not
  // move them all.
  bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<off_t>(opened.st_size, 0), limit)) + 64);
  std::array<std::uint8_t, 65536> chunk;
  while (bytes.size() < limit) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - bytes.size()));
    const ssize_t n = ::read(fd.get(), chunk.data(), wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      return AppError::with_errno("readFailed", errno);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
  }

  if (!is_office_document(path)) {
    const auto probe_end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kBinaryProbeBytes));
    if (std::find(bytes.begin(), probe_end, std::uint8_t{0}) != probe_end) return AppError::of("binaryFile");
  }
  return DocumentBytes{std::move(bytes), std::move(identity)};
}

Result<std::vector<std::uint8_t>> read_markdown_file(const std::string& path, std::optional<std::uint64_t> max_bytes) {
  auto read = read_document(path, max_bytes);
  if (!read.ok()) return read.error();
  return std::move(read.value().bytes);
}

Result<std::string> write_document(const std::string& path, const std::string& content,
                                   const std::optional<std::string>& expected_identity) {
  struct stat st {};
  if (const int error = stat_path(path, st)) return AppError::with_errno("accessFailed", error);
  if (S_ISDIR(st.st_mode)) return AppError::of("pathIsDirWrite");

  // No O_CREAT: a file removed since the check is never made again. No O_TRUNC:
  // the old contents stay until the new ones are sure to fit. O_NONBLOCK keeps
  // a FIFO without a reader from holding the main thread in open().
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return AppError::with_errno("writeFailed", errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return AppError::with_errno("writeFailed", errno);
  // The file opened is the one the write would change, wherever the path leads
  // now: a link swapped in since the read leads to another file, whose
  // identity differs, and nothing of it has been touched yet.
  if (expected_identity && identity_of(opened) != *expected_identity) return AppError::of("fileChanged");

  int error = 0;
  if (S_ISREG(opened.st_mode)) {
    error = replace_contents(fd.get(), opened.st_size, content);
  } else {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    error = write_all(fd.get(), content);
  }
  if (error) return AppError::with_errno("writeFailed", error);
  // What the file is now, so that this write is not later taken for a change
  // made by another program. Unknown (empty) if it cannot be read: the next
  // checked save then asks.
  struct stat written {};
  return ::fstat(fd.get(), &written) == 0 ? identity_of(written) : std::string();
}

Status write_file(const std::string& path, const std::string& content) {
  auto written = write_document(path, content, std::nullopt);
  if (!written.ok()) return written.error();
  return Unit{};
}

}  // namespace tovrin::commands
