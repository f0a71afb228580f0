// What a save under way leaves behind for the next start, should it be cut
// short (the process killed, the machine stopped): one record per save, in a
// folder of the program's own data.
//
// A save that replaces its document through a temporary file records that
// file's path, so that a temporary file left by a save cut short is removed at
// the next start rather than left beside the document for good. A save that
// must write its document in place records the whole new text, flushed to disk
// before the first byte of the document changes: a save cut short then leaves
// the document part old and part new, and the text comes back from the record.
#pragma once

#include "src/base/app_error.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tovrin::commands {

// The record of one save under way, from its making until it is destroyed,
// when it is removed: the save is over, done or failed with the document left
// whole. While it exists its process holds a lock on it, so that a look at the
// records (`take_interrupted_saves`) from this or another process passes it
// by; a record without a holder is one that a save cut short left.
class SaveRecord {
 public:
  // A save of `path` that writes the temporary file `temp` beside it and then
  // renames it over the document. Failure: "writeFailed" with the error text.
  static Result<SaveRecord> replacing(const std::string& dir, const std::string& path, const std::string& temp);
  // A save that writes `text` over the document `path` in place. The record
  // holds `text` and is on disk, flushed, when this returns. Failure:
  // "writeFailed" with the error text.
  static Result<SaveRecord> in_place(const std::string& dir, const std::string& path, std::string_view text);

  SaveRecord(SaveRecord&& other) noexcept;
  SaveRecord& operator=(SaveRecord&&) = delete;
  SaveRecord(const SaveRecord&) = delete;
  SaveRecord& operator=(const SaveRecord&) = delete;
  ~SaveRecord();

 private:
  SaveRecord(int dir_fd, int fd, std::string name);
  static Result<SaveRecord> make(const std::string& dir, std::string_view kind, const std::string& path,
                                 const std::string& temp, std::string_view text);
  int dir_fd_ = -1;
  int fd_ = -1;
  std::string name_;
};

// The new text of a document whose in-place save was cut short, as the page
// gets it back: its path as the page gave it, the whole text the save was
// writing, and the identity of the file as it is now (empty when it cannot be
// read), which the save of the restored text expects.
struct InterruptedSave {
  std::string path;
  std::string text;
  std::string identity;
};

// Takes the records that saves cut short left in `dir` (none when it does not
// exist), and removes them: a temporary file a record names is removed; a
// document that holds the new text after all needs nothing; for every other
// document, the newest record's text is answered. Records of saves still under
// way, here or in another process, are left alone.
std::vector<InterruptedSave> take_interrupted_saves(const std::string& dir);

}  // namespace tovrin::commands
