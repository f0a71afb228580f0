#include "src/commands/save_journal.hpp"

#include "src/base/save_temp.hpp"
#include "src/commands/file_identity.hpp"
#include "src/commands/file_io.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <utility>

namespace tovrin::commands {

namespace {

// A record: this first line, the kind and a line of three lengths, then the
// document's path, the temporary file's path and the text, back to back.
constexpr std::string_view kMagic = "tovrin-save 1\n";
constexpr std::string_view kReplacing = "replace";
constexpr std::string_view kInPlace = "in-place";
// A record being written ends in ".part" and takes ".save" once it is whole
// and on disk, so that a record cut short while written is never read as one.
constexpr std::string_view kPartSuffix = ".part";
constexpr std::string_view kDoneSuffix = ".save";

std::string random_name() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string name(16, '0');
  for (char& c : name) c = kDigits[device() & 15];
  return name;
}

// The records' folder, made (readable by its user alone) when missing.
int ensure_folder(const std::string& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(dir).parent_path(), ignored);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

int lock(int fd, int how) {
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

struct Record {
  std::string kind;
  std::string path;
  std::string temp;
  std::string text;
};

// Reads the three lengths of a record's second line.
bool parse_lengths(std::string_view line, std::size_t (&lengths)[3]) {
  const char* at = line.data();
  const char* end = line.data() + line.size();
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != ' ') return false;
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, lengths[i]);
    if (error != std::errc() || next == at) return false;
    at = next;
  }
  return at == end;
}

std::optional<Record> parse_record(std::string bytes) {
  std::string_view rest(bytes);
  if (!rest.starts_with(kMagic)) return std::nullopt;
  rest.remove_prefix(kMagic.size());
  const auto kind_end = rest.find('\n');
  if (kind_end == std::string_view::npos) return std::nullopt;
  const std::string_view kind = rest.substr(0, kind_end);
  if (kind != kReplacing && kind != kInPlace) return std::nullopt;
  rest.remove_prefix(kind_end + 1);
  const auto lengths_end = rest.find('\n');
  std::size_t lengths[3];
  if (lengths_end == std::string_view::npos || !parse_lengths(rest.substr(0, lengths_end), lengths)) return std::nullopt;
  rest.remove_prefix(lengths_end + 1);
  if (lengths[0] > rest.size() || lengths[1] > rest.size() - lengths[0] ||
      lengths[2] != rest.size() - lengths[0] - lengths[1]) {
    return std::nullopt;
  }
  Record record{std::string(kind), std::string(rest.substr(0, lengths[0])),
                std::string(rest.substr(lengths[0], lengths[1])), {}};
  const std::size_t text_at = bytes.size() - lengths[2];
  bytes.erase(0, text_at);
  record.text = std::move(bytes);
  return record;
}

// Removes a temporary file a save cut short left, and nothing else: a regular
// file (not followed if it is a link) whose name is that of a save's temporary file.
void remove_temp(const std::string& temp) {
  const auto slash = temp.rfind('/');
  if (slash == std::string::npos || !is_save_temp_name(std::string_view(temp).substr(slash + 1))) return;
  struct stat st {};
  if (::lstat(temp.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(temp.c_str());
}

// Whether the file at `path` holds exactly `text` now, and its identity then
// (empty when it cannot be read).
bool holds(const std::string& path, std::string_view text, std::string& identity) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  identity = identity_of(st);
  if (static_cast<std::uint64_t>(st.st_size) != text.size()) return false;
  char chunk[65536];
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return at == text.size();
    if (text.substr(at, static_cast<std::size_t>(n)) != std::string_view(chunk, static_cast<std::size_t>(n))) return false;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

SaveRecord::SaveRecord(int dir_fd, int fd, std::string name) : dir_fd_(dir_fd), fd_(fd), name_(std::move(name)) {}

SaveRecord::SaveRecord(SaveRecord&& other) noexcept
    : dir_fd_(std::exchange(other.dir_fd_, -1)), fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

SaveRecord::~SaveRecord() {
  // Removed while still locked: a look at the records that opened it before
  // finds it gone (no name left) once it has the lock, and passes it by.
  if (fd_ >= 0) {
    ::unlinkat(dir_fd_, name_.c_str(), 0);
    ::close(fd_);
  }
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

Result<SaveRecord> SaveRecord::replacing(const std::string& dir, const std::string& path, const std::string& temp) {
  return make(dir, kReplacing, path, temp, {});
}

Result<SaveRecord> SaveRecord::in_place(const std::string& dir, const std::string& path, std::string_view text) {
  return make(dir, kInPlace, path, {}, text);
}

// Writes the record under a name of its own, locked before anything is in it,
// and gives it its final name once it is whole and flushed, the folder flushed
// after: a record is on disk before its save goes on.
Result<SaveRecord> SaveRecord::make(const std::string& dir, std::string_view kind, const std::string& path,
                                    const std::string& temp, std::string_view text) {
  if (const int error = ensure_folder(dir)) return AppError::with_errno("writeFailed", error);
  FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return AppError::with_errno("writeFailed", errno);

  std::string head(kMagic);
  head.append(kind).append("\n");
  head.append(std::to_string(path.size())).append(" ").append(std::to_string(temp.size())).append(" ");
  head.append(std::to_string(text.size())).append("\n").append(path).append(temp);

  int error = EEXIST;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = random_name();
    const std::string part = name + std::string(kPartSuffix);
    FileDescriptor fd(::openat(dir_fd.get(), part.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) {
      error = errno;
      if (error == EEXIST) continue;
      break;
    }
    if ((error = lock(fd.get(), LOCK_EX)) != 0) {
      ::unlinkat(dir_fd.get(), part.c_str(), 0);
      break;
    }
    // A look at the records between the making and the locking took it for
    // one left by a save cut short, and removed it: start again.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0) {
      error = EEXIST;
      continue;
    }
    error = write_all(fd.get(), head);
    if (error == 0) error = write_all(fd.get(), text);
    if (error == 0 && ::fdatasync(fd.get()) != 0) error = errno;
    const std::string done = name + std::string(kDoneSuffix);
    if (error == 0 && ::renameat(dir_fd.get(), part.c_str(), dir_fd.get(), done.c_str()) != 0) error = errno;
    if (error != 0) {
      ::unlinkat(dir_fd.get(), part.c_str(), 0);
      break;
    }
    if (::fsync(dir_fd.get()) != 0) {
      error = errno;
      ::unlinkat(dir_fd.get(), done.c_str(), 0);
      break;
    }
    return SaveRecord(dir_fd.release(), fd.release(), done);
  }
  return AppError::with_errno("writeFailed", error);
}

std::vector<InterruptedSave> take_interrupted_saves(const std::string& dir) {
  FileDescriptor dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return {};
  std::vector<std::string> names;
  if (DIR* listing = ::fdopendir(::dup(dir_fd.get()))) {
    while (const dirent* entry = ::readdir(listing)) {
      const std::string_view name(entry->d_name);
      if (name.ends_with(kPartSuffix) || name.ends_with(kDoneSuffix)) names.emplace_back(name);
    }
    ::closedir(listing);
  }

  // The texts of the in-place saves, the newest record of each document last.
  std::multimap<std::pair<std::int64_t, std::int64_t>, Record> texts;
  for (const std::string& name : names) {
    FileDescriptor fd(::openat(dir_fd.get(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) continue;
    // Held by a save under way, here or in another process.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat st {};
    // Gone meanwhile: its save ended as this look opened it.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink == 0) continue;
    std::string bytes;
    const bool whole = name.ends_with(kDoneSuffix) && read_all(fd.get(), bytes) == 0;
    ::unlinkat(dir_fd.get(), name.c_str(), 0);
    if (!whole) continue;  // cut short while written: its save had not begun
    std::optional<Record> record = parse_record(std::move(bytes));
    if (!record) continue;
    if (record->kind == kReplacing) {
      remove_temp(record->temp);
      continue;
    }
    texts.emplace(std::pair<std::int64_t, std::int64_t>{st.st_mtim.tv_sec, st.st_mtim.tv_nsec}, std::move(*record));
  }

  std::map<std::string, Record> newest;
  for (auto& [when, record] : texts) newest.insert_or_assign(record.path, std::move(record));
  std::vector<InterruptedSave> saves;
  for (auto& [path, record] : newest) {
    std::string identity;
    if (holds(path, record.text, identity)) continue;
    saves.push_back(InterruptedSave{path, std::move(record.text), std::move(identity)});
  }
  return saves;
}

}  // namespace tovrin::commands
