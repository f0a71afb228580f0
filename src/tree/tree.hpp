// The workspace tree: a folder scanned into filtered, sorted FileNode records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin::tree {

// One entry of the tree. `name` and `path` are the file system's own bytes, so
// a name that is not valid UTF-8 still names its own file (the JSON text
// carries such bytes escaped, see `append_json_string`). A file has no
// children; a folder has at least one.
struct FileNode {
  std::string name;
  std::string path;
  bool is_dir = false;
  std::vector<FileNode> children;

  bool operator==(const FileNode&) const = default;
};

// The folder test: the path's metadata, links followed, says folder. Any error
// (missing path, no permission, dangling link, a NUL inside the path) is false.
bool is_folder(const std::string& path);

// How many entries one scan reads from folder listings before it stops
// entering folders. Far above any real workspace (a tree of 100,000 documents
// in 10,000 folders lists about 120,000 entries), and low enough that a tree without end (a
// link to "/", folders linking to each other) costs a few seconds and a few
// hundred megabytes instead of the whole memory.
inline constexpr std::size_t kScanEntryBudget = 500'000;

// The kept entries of `folder`, each kept subfolder scanned recursively (in
// parallel), every level sorted with `compare_file_nodes`. Never fails: what
// cannot be read is missing. A folder already on the way from `folder` down
// (a link back to an ancestor) and a folder of a virtual file system (/proc,
// /sys, /dev and their kind) are not entered and left out. Once the listings
// read hold `entry_budget` entries, no further folder is entered: such folders
// are listed with no children. The budget is shared by the parallel scans, so
// it can be passed by at most one listing per worker thread.
std::vector<FileNode> scan_tree(const std::string& folder, std::size_t entry_budget = kScanEntryBudget);

// Folders before files, then names compared after Unicode lower-casing, byte
// by byte (code point order). Negative, zero or positive.
int compare_file_nodes(const FileNode& a, const FileNode& b);

// `name` lower-cased with the full Unicode mapping, independent of the locale.
std::string lower_case(std::string_view name);

// The JSON array of `nodes`: objects with the keys "name", "path", "isDir",
// "children" in this order, "children": [] on files; names and paths written
// by `append_json_string`.
std::string to_json_text(const std::vector<FileNode>& nodes);

// The listing of `nodes`, the kept entries of the folder `root`: the same tree
// in a form a page can take in a piece at a time, a fraction of the JSON's size
// (a path is mostly its parent's path). Tokens, each ended by a NUL byte,
// siblings grouped: first the root's entries, then the children of each folder
// in the order the folders appear in the groups before (breadth first), every
// folder getting a group, empty or not; an empty token ends a group. An entry
// is "d" (folder) or "f" (file) followed by its name; "D" or "F" when its path
// is not its parent's path joined with the name by "/" (no second "/" after a
// parent ending in one), and then the next token is the path.
std::string to_listing(const std::vector<FileNode>& nodes, std::string_view root);

}  // namespace tovrin::tree
