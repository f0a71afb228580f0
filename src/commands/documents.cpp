#include "src/commands/documents.hpp"

#include "src/base/path_text.hpp"
#include "src/base/save_temp.hpp"
#include "src/commands/file_identity.hpp"
#include "src/commands/file_io.hpp"
#include "src/commands/save_journal.hpp"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>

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

// Metadata of `path`, following links; the error number on failure.
int stat_path(const std::string& path, struct stat& st) {
  if (has_interior_nul(path)) return kInvalidPathErrno;
  if (::stat(path.c_str(), &st) != 0) return errno;
  return 0;
}

// Sets the file's access and modification times back to those of `before`.
// Cutting a file back to its old length moves its modification time; the file,
// whose bytes are the old ones again, must keep the identity the page holds for
// it, or its next save would ask about a change nobody made. (Only the file's
// owner may set its times: for another's file the time moves all the same.)
void restore_times(int fd, const struct stat& before) {
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  (void)::futimens(fd, times);
}

// Replaces the contents of the open regular file `fd` (as `before` describes
// it) so that no failure that can be foreseen leaves it shorter or emptied:
// 1. reserve the blocks of the new length without changing the size, so a full
//    disk or quota is found before a byte is touched;
// 2. write the part beyond the old end first; if that fails, cut the file back
//    to its old length, which leaves the old contents as they were;
// 3. only then overwrite the old bytes, and finally cut to the new length.
// A failure in 1 or 2 leaves the file as it was, its times included.
int replace_contents(int fd, const struct stat& before, std::string_view content) {
  const off_t old_size = before.st_size;
  const auto new_size = static_cast<off_t>(content.size());
  if (new_size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, new_size) != 0) {
    const int error = errno;
    // A file system without reservation still gets the tail-first order below.
    if (error != EOPNOTSUPP && error != ENOSYS && error != EINVAL) {
      (void)::ftruncate(fd, old_size);  // releases any blocks reserved past the end
      restore_times(fd, before);
      return error;
    }
  }
  if (new_size > old_size) {
    if (const int error = pwrite_all(fd, content.substr(static_cast<std::size_t>(old_size)), old_size)) {
      (void)::ftruncate(fd, old_size);
      restore_times(fd, before);
      return error;
    }
  }
  const std::size_t head = static_cast<std::size_t>(std::min(old_size, new_size));
  if (const int error = pwrite_all(fd, content.substr(0, head), 0)) return error;
  if (new_size < old_size && ::ftruncate(fd, new_size) != 0) return errno;
  return 0;
}

using ExtendedAttributes = std::map<std::string, std::string>;

// The extended attributes of the open file `fd` (ACLs among them), by name;
// none when the file system keeps none, nullopt when they cannot be read.
std::optional<ExtendedAttributes> attributes_of(int fd) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) {
      if (errno == ENOTSUP) return ExtendedAttributes{};
      return std::nullopt;
    }
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
    if (listed < 0) {
      if (errno == ERANGE) continue;  // one was added meanwhile
      return std::nullopt;
    }
    names.resize(static_cast<std::size_t>(listed));
    ExtendedAttributes attributes;
    bool changed = false;
    for (std::size_t at = 0; at < names.size() && !changed;) {
      const std::string name(names.c_str() + at);
      at += name.size() + 1;
      if (name.empty()) continue;
      const ssize_t length = ::fgetxattr(fd, name.c_str(), nullptr, 0);
      if (length < 0) return std::nullopt;
      std::string value(static_cast<std::size_t>(length), '\0');
      const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
      if (got < 0 && errno == ERANGE) {
        changed = true;  // it grew meanwhile: read them all again
        continue;
      }
      if (got < 0) return std::nullopt;
      value.resize(static_cast<std::size_t>(got));
      attributes.emplace(name, std::move(value));
    }
    if (!changed) return attributes;
  }
}

// Gives the new file `out` the owner, group, permissions and extended
// attributes of the document `fd` (as `before` describes it), and checks that
// it has them all: a file that would differ from the document in any of them
// must not take its place. The owner goes first (changing it clears the
// set-user-ID bits and file capabilities), the permissions last.
bool take_on_attributes(int out, int fd, const struct stat& before) {
  const std::optional<ExtendedAttributes> wanted = attributes_of(fd);
  const std::optional<ExtendedAttributes> given = attributes_of(out);
  if (!wanted || !given) return false;
  if (::fchown(out, before.st_uid, before.st_gid) != 0) return false;
  // Attributes the new file got from its folder (an inherited ACL, a label)
  // that the document lacks.
  for (const auto& [name, value] : *given) {
    if (!wanted->contains(name) && ::fremovexattr(out, name.c_str()) != 0) return false;
  }
  for (const auto& [name, value] : *wanted) {
    if (::fsetxattr(out, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  if (::fchmod(out, before.st_mode & 07777) != 0) return false;
  struct stat now {};
  return ::fstat(out, &now) == 0 && now.st_uid == before.st_uid && now.st_gid == before.st_gid &&
         (now.st_mode & 07777) == (before.st_mode & 07777) && attributes_of(out) == wanted;
}

// Whether the entry `name` of the folder `dir` is the file `st` describes
// (not following a link).
bool is_same_file_at(int dir, const std::string& name, const struct stat& st) {
  struct stat there {};
  return ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == st.st_dev &&
         there.st_ino == st.st_ino;
}

// The name of the temporary file that will take the place of `name`: the
// recognised prefix, a random part, and as much of the name as fits (cut on a
// character's first byte), so that one left behind says whose it was.
std::string temp_name_for(const std::string& name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;
  std::string temp(kSaveTempPrefix);
  for (int i = 0; i < 8; ++i) temp.push_back(kDigits[device() & 15]);
  temp.push_back('-');
  std::size_t keep = std::min(name.size(), static_cast<std::size_t>(NAME_MAX) - temp.size());
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return temp + name.substr(0, keep);
}

// What a save through a temporary file came to.
enum class Replaced {
  Done,     // the document is the new file, on disk
  Failed,   // the document is the new file, which could not be flushed
  InPlace,  // nothing changed: the document is to be written in place
};

// Writes `content` into a new file beside the document (the regular file with
// one name that `fd` has open, as `before` describes it, reached by `path`
// through any links), gives it all the document's attributes, flushes it, and
// renames it over the document, then flushes the folder. A save cut short at
// any point leaves the document whole, old or new. Anything that stops the new
// file from being the document in all but its contents (a folder that cannot
// be written, an owner or attribute that cannot be given, a mount on the
// document, the document replaced meanwhile, a full disk) removes the new file
// and answers InPlace, the document untouched.
Replaced replace_through_temp(int fd, const struct stat& before, const std::string& path, std::string_view content,
                              const std::string& journal_dir, std::string& identity, int& error) {
  std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return Replaced::InPlace;
  const std::string target(real.get());
  const auto slash = target.rfind('/');
  if (slash == std::string::npos || slash + 1 == target.size()) return Replaced::InPlace;
  const std::string folder = slash == 0 ? std::string("/") : target.substr(0, slash);
  const std::string name = target.substr(slash + 1);
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid() || !is_same_file_at(dir.get(), name, before)) return Replaced::InPlace;
  if (::faccessat(dir.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) return Replaced::InPlace;

  const std::string temp = temp_name_for(name);
  // Recorded before it exists, so that the next start removes it should this
  // save be cut short. Without the record (the program's data folder cannot
  // be written) the save goes on: its file is still left out of the tree.
  const std::string temp_path = (slash == 0 ? std::string() : folder) + "/" + temp;
  const Result<SaveRecord> record = SaveRecord::replacing(journal_dir, path, temp_path);
  FileDescriptor out(
      ::openat(dir.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
  if (!out.valid()) return Replaced::InPlace;
  // An owner that cannot be given is found before the text is written; the
  // attributes are all given after it (writing clears some of them).
  const bool ready = ::fchown(out.get(), before.st_uid, before.st_gid) == 0 &&
                     pwrite_all(out.get(), content, 0) == 0 && take_on_attributes(out.get(), fd, before) &&
                     ::fsync(out.get()) == 0 && is_same_file_at(dir.get(), name, before) &&
                     ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) == 0;
  if (!ready) {
    ::unlinkat(dir.get(), temp.c_str(), 0);
    return Replaced::InPlace;
  }
  // The rename is on disk only once the folder is.
  if (::fsync(dir.get()) != 0) {
    error = errno;
    return Replaced::Failed;
  }
  struct stat written {};
  identity = ::fstat(out.get(), &written) == 0 ? identity_of(written) : std::string();
  return Replaced::Done;
}

// Writes `content` over the document in place (see replace_contents), after a
// record of the whole text has been flushed to the program's data folder; the
// save is done once the document's data is flushed, and the record then goes.
// A save cut short leaves the record, from which the next start brings the
// text back.
Result<std::string> write_in_place(int fd, const struct stat& before, const std::string& path,
                                   std::string_view content, const std::string& journal_dir) {
  const Result<SaveRecord> record = SaveRecord::in_place(journal_dir, path, content);
  if (!record.ok()) return record.error();
  if (const int error = replace_contents(fd, before, content)) return AppError::with_errno("writeFailed", error);
  if (::fdatasync(fd) != 0) return AppError::with_errno("writeFailed", errno);
  struct stat written {};
  return ::fstat(fd, &written) == 0 ? identity_of(written) : std::string();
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
                                   const std::optional<std::string>& expected_identity, const std::string& journal_dir) {
  struct stat st {};
  if (const int error = stat_path(path, st)) return AppError::with_errno("accessFailed", error);
  if (S_ISDIR(st.st_mode)) return AppError::of("pathIsDirWrite");

  // No O_CREAT: a file removed since the check is never made again. No O_TRUNC:
  // the old contents stay until the new ones are sure to fit. O_NONBLOCK keeps
  // a FIFO without a reader from holding the thread in open(). Opening for
  // writing is also what tells whether the document may be written at all: a
  // read-only file is never replaced, even in a folder that can be written.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return AppError::with_errno("writeFailed", errno);
  struct stat opened {};
  if (::fstat(fd.get(), &opened) != 0) return AppError::with_errno("writeFailed", errno);
  // The file opened is the one the write would change, wherever the path leads
  // now: a link swapped in since the read leads to another file, whose
  // identity differs, and nothing of it has been touched yet.
  if (expected_identity && identity_of(opened) != *expected_identity) return AppError::of("fileChanged");

  if (!S_ISREG(opened.st_mode)) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (const int error = write_all(fd.get(), content)) return AppError::with_errno("writeFailed", error);
    struct stat written {};
    return ::fstat(fd.get(), &written) == 0 ? identity_of(written) : std::string();
  }

  // A document with one name is replaced whole by a new file: a save cut short
  // leaves it old or new, never part of each. A document with several names
  // (hard links) must keep its inode, and is written in place.
  if (opened.st_nlink == 1) {
    std::string identity;
    int error = 0;
    switch (replace_through_temp(fd.get(), opened, path, content, journal_dir, identity, error)) {
      case Replaced::Done:
        return identity;
      case Replaced::Failed:
        return AppError::with_errno("writeFailed", error);
      case Replaced::InPlace:
        break;
    }
  }
  return write_in_place(fd.get(), opened, path, content, journal_dir);
}

Status write_file(const std::string& path, const std::string& content, const std::string& journal_dir) {
  auto written = write_document(path, content, std::nullopt, journal_dir);
  if (!written.ok()) return written.error();
  return Unit{};
}

}  // namespace tovrin::commands
