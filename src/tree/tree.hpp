// The workspace tree: a folder scanned into filtered, sorted FileNode records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tovrin::tree {

// One entry of the tree. `name` and `path` are text: bytes of the file system
// that are not valid UTF-8 are shown as U+FFFD (the scan itself uses the real
// bytes). A file has no children; a folder has at least one.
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

// The kept entries of `folder`, each kept subfolder scanned recursively (in
// parallel), every level sorted with `compare_file_nodes`. Never fails: what
// cannot be read is missing. A folder already on the way from `folder` down
// (a link back to an ancestor) is not entered again.
std::vector<FileNode> scan_tree(const std::string& folder);

// Folders before files, then names compared after Unicode lower-casing, byte
// by byte (code point order). Negative, zero or positive.
int compare_file_nodes(const FileNode& a, const FileNode& b);

// `name` lower-cased with the full Unicode mapping, independent of the locale.
std::string lower_case(std::string_view name);

// The JSON array of `nodes`: objects with the keys "name", "path", "isDir",
// "children" in this order, "children": [] on files.
std::string to_json_text(const std::vector<FileNode>& nodes);

}  // namespace tovrin::tree
