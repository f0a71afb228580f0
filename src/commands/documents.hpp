// Reading a document's bytes and writing a text document back in place.
#pragma once

#include "src/base/app_error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::commands {

// The file's bytes: all of them, or with `max_bytes` at most that many from the
// start (a caller that asks for one byte more than it shows learns that the
// file goes on). Checks in order: metadata (following links) -> "accessFailed";
// a folder -> "pathIsDirFile"; reading -> "readFailed" (a FIFO, device or
// socket answers at once instead of blocking); a NUL among the first 8192
// bytes of a path not ending in an office extension -> "binaryFile".
Result<std::vector<std::uint8_t>> read_markdown_file(const std::string& path,
                                                     std::optional<std::uint64_t> max_bytes = std::nullopt);

// A document's bytes (as `read_markdown_file` reads them) and the identity of
// the file they were read from: device, inode, size and modification time in
// nanoseconds, as one text ("2049:1234:27:1700000000123456789"). The identity
// is taken when the file is opened, before its bytes are read.
struct DocumentBytes {
  std::vector<std::uint8_t> bytes;
  std::string identity;
};
Result<DocumentBytes> read_document(const std::string& path, std::optional<std::uint64_t> max_bytes = std::nullopt);

// Replaces the contents of an existing file with the bytes of `content`.
// Checks in order: metadata (following links) -> "accessFailed"; a folder ->
// "pathIsDirWrite"; opening or writing -> "writeFailed". Never creates a file.
// The save is answered once its bytes are on disk. A save cut short (the
// process killed, the machine stopped) leaves the file old or new; where the
// file must be written in place (several names, a folder that cannot be
// written, an owner that cannot be given), it may leave it part of each, and
// then the record it keeps in `journal_dir` gives the new text back at the next
// start (`take_interrupted_saves`). A link is written through; the file keeps
// its names, owner, permissions and extended attributes.
Status write_file(const std::string& path, const std::string& content, const std::string& journal_dir);

// As `write_file`; with `expected_identity`, the file opened for the write (the
// path resolved as the write resolves it, links followed) must still have that
// identity, or nothing is written and the answer is "fileChanged" (checked
// after opening, before any byte changes). Answers the file's identity after
// the write (empty when it cannot be read). A failed write that leaves the
// file's bytes as they were leaves its identity as it was too.
Result<std::string> write_document(const std::string& path, const std::string& content,
                                   const std::optional<std::string>& expected_identity, const std::string& journal_dir);

// True when the lower-cased `path` ends in ".docx", ".xlsx", ".xls" or ".pptx":
// office documents are passed on as bytes without the binary test.
bool is_office_document(std::string_view path);

// True when the last four bytes of the lower-cased `path` are ".doc".
bool ends_with_doc(std::string_view path);

}  // namespace tovrin::commands
