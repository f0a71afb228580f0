// Commands on single items of the file system, and the folder scan command.
#pragma once

#include "src/base/app_error.hpp"

#include <string>

namespace tovrin::commands {

// True when `path` is a folder (links followed); every error gives false.
bool is_dir(const std::string& path);

// The JSON text of the workspace tree of `root`, or "notADir" when `root` is
// not a folder.
Result<std::string> scan_tree_json(const std::string& root);

// The same tree as `tree::to_listing`, or "notADir".
Result<std::string> scan_tree_listing(const std::string& root);

// Renames within one folder. Checks, in order: "sourceMissing" (nothing at
// `old_path`; a link whose target is missing is renamed itself), "nameExists",
// "renameSameDirOnly", then the rename ("nameExists" again when the name was
// taken meanwhile, "renameFailed" otherwise). Never replaces an existing entry.
// Safe to call from several threads at once.
Status rename_file(const std::string& old_path, const std::string& new_path);

// Moves a file (never a folder) to the user's trash: "accessFailed",
// "deleteDirUnsupported" or "trashFailed". A link goes itself, its target
// stays; a link whose target is missing goes too. Safe to call from several
// threads.
Status delete_file_to_trash(const std::string& path);

// Asks the file manager to show the item, without waiting for it;
// "finderFailed" when the request cannot be sent.
Status reveal_in_finder(const std::string& path);

}  // namespace tovrin::commands
