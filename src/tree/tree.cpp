#include "src/tree/tree.hpp"

#include "src/base/path_text.hpp"
#include "src/base/save_temp.hpp"
#include "src/base/utf8.hpp"

#include <glib.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace tovrin::tree {

namespace {

// Folders that never hold documents worth browsing: build output, dependencies,
// caches. Matched exactly, letter case included (a folder "Build" is kept).
constexpr std::string_view kSkippedFolders[] = {"node_modules", "target", "dist", "build",
                                                "out",          "venv",   "__pycache__"};

bool is_skipped_folder(std::string_view name) {
  if (!name.empty() && name[0] == '.') return true;
  return std::find(std::begin(kSkippedFolders), std::end(kSkippedFolders), name) != std::end(kSkippedFolders);
}

bool equals_ascii_ignoring_case(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// System clutter files, matched in any letter case (no character outside ASCII
// lower-cases to one of these all-ASCII names, so an ASCII comparison that
// ignores case is the same as lower-casing the whole name first), and the
// temporary file of a save under way beside its document.
bool is_skipped_file(std::string_view name) {
  return equals_ascii_ignoring_case(name, ".ds_store") || equals_ascii_ignoring_case(name, "thumbs.db") ||
         is_save_temp_name(name);
}

bool is_ascii(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80) return false;
  }
  return true;
}

// `folder` joined with `name`, without a second "/" when `folder` ends with one.
std::string join(std::string_view folder, std::string_view name) {
  std::string path;
  const bool slash = !folder.empty() && folder.back() == '/';
  path.reserve(folder.size() + name.size() + (slash ? 0 : 1));
  path.append(folder);
  if (!slash) path.push_back('/');
  path.append(name);
  return path;
}

// The identities of the folders from the root down to the one being scanned.
struct Ancestor {
  dev_t device;
  ino_t inode;
  const Ancestor* parent;
};

// File systems that show the kernel's state rather than stored files. Their
// entries are made up as they are read; /proc holds a folder per process and
// thread with links that lead back in, sysfs is a web of links the size of the
// machine, the tracing and debugging ones hold files that block when read, and
// none of them holds a document. Identified by the file system's type, so a
// second mount or a link from anywhere is caught as well as the usual path.
constexpr unsigned long kVirtualFileSystems[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x1cd1,      // devpts
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x19800202,  // mqueue
    0x958458f6,  // hugetlbfs
    0xde5e81e4,  // efivarfs
    0x42494e4d,  // binfmt_misc
    0xf97cff8c,  // selinuxfs
    0x43415d53,  // smackfs
    0x7655821,   // resctrl
};

// What one scan shares between its parallel parts.
struct Scan {
  std::size_t budget;
  std::atomic<std::size_t> listed{0};  // entries read from listings so far
  // The device of /dev when it is a file system of its own. /dev is a tmpfs
  // like any other by type (so is /tmp on many systems), but it holds device
  // files, reading which can block or never end, and no documents.
  std::optional<dev_t> devices;

  explicit Scan(std::size_t entry_budget) : budget(entry_budget) {
    struct stat dev_info, root_info;
    if (::stat("/dev", &dev_info) == 0 && ::stat("/", &root_info) == 0 && dev_info.st_dev != root_info.st_dev) {
      devices = dev_info.st_dev;
    }
  }

  bool is_virtual(int fd, const struct stat& info) const {
    if (devices && info.st_dev == *devices) return true;
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0) return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return std::find(std::begin(kVirtualFileSystems), std::end(kVirtualFileSystems), type) !=
           std::end(kVirtualFileSystems);
  }
};

// What became of a folder the scan was asked to enter.
enum class Visit {
  Entered,     // listed; an empty result means nothing in it is kept
  Skipped,     // not entered and left out: unreadable, an ancestor, or virtual
  OverBudget,  // not entered because the budget is spent; listed with no children
};

struct Subfolder {
  std::string path;
  std::string name;
};

void sort_nodes(std::vector<FileNode>& nodes);

Visit scan_folder(const std::string& folder, const Ancestor* parent, Scan& scan, std::vector<FileNode>& result) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Visit::Skipped;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return Visit::Skipped;
  }
  // A link leading back to a folder above would nest the same folders again
  // at every level: such a folder is not entered a second time.
  for (const Ancestor* a = parent; a != nullptr; a = a->parent) {
    if (a->device == info.st_dev && a->inode == info.st_ino) {
      ::close(fd);
      return Visit::Skipped;
    }
  }
  // Left out, as a folder in which nothing is kept: nothing in it is a
  // document, so a row for it could only ever open onto nothing.
  if (scan.is_virtual(fd, info)) {
    ::close(fd);
    return Visit::Skipped;
  }
  // Links between folders can make a tree that is finite but vast (nine
  // folders linking to each other give two million nodes), and a link to "/"
  // takes in the whole disk. A folder is entered whole or not at all, so what
  // is shown of a folder is never a part of it. One not entered is still
  // listed, with no children: it may well hold documents, and the user sees
  // that it is there.
  if (scan.listed.load(std::memory_order_relaxed) >= scan.budget) {
    ::close(fd);
    return Visit::OverBudget;
  }
  const Ancestor self{info.st_dev, info.st_ino, parent};

  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return Visit::Skipped;
  }
  std::vector<Subfolder> folders;
  std::vector<FileNode> nodes;
  std::size_t entries = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    ++entries;
    bool is_folder_entry = false;
    switch (entry->d_type) {
      case DT_DIR:
        is_folder_entry = true;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // Links are followed: a link to a folder is a folder.
        struct stat target;
        is_folder_entry = ::fstatat(fd, entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        break;
      }
      default:
        break;
    }
    if (is_folder_entry) {
      if (is_skipped_folder(name)) continue;
      folders.push_back(Subfolder{join(folder, name), std::string(name)});
    } else {
      if (is_skipped_file(name)) continue;
      nodes.push_back(FileNode{std::string(name), join(folder, name), false, {}});
    }
  }
  ::closedir(listing);
  scan.listed.fetch_add(entries, std::memory_order_relaxed);

  // Subfolders in parallel; each result lands in its own slot, so the order
  // is the listing order whatever the scheduling.
  std::vector<FileNode> folder_nodes(folders.size());
  const auto scan_one = [&](std::size_t i) {
    Subfolder& sub = folders[i];
    FileNode& node = folder_nodes[i];
    const Visit visit = scan_folder(sub.path, &self, scan, node.children);
    // Nothing kept: the folder is left out.
    if (visit == Visit::Skipped || (visit == Visit::Entered && node.children.empty())) return;
    node.name = std::move(sub.name);
    node.path = std::move(sub.path);
    node.is_dir = true;
  };
  if (folders.size() == 1) {
    scan_one(0);
  } else if (folders.size() > 1) {
    tbb::parallel_for(std::size_t{0}, folders.size(), scan_one);
  }

  result.reserve(folder_nodes.size() + nodes.size());
  for (FileNode& node : folder_nodes) {
    if (node.is_dir) result.push_back(std::move(node));
  }
  for (FileNode& node : nodes) result.push_back(std::move(node));
  sort_nodes(result);
  return Visit::Entered;
}

// Stable sort by `compare_file_nodes`, lower-casing each name once.
void sort_nodes(std::vector<FileNode>& nodes) {
  if (nodes.size() < 2) return;
  struct Key {
    bool is_dir;
    std::string lower;
    std::uint32_t index;
  };
  std::vector<Key> keys;
  keys.reserve(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    keys.push_back(Key{nodes[i].is_dir, lower_case(nodes[i].name), static_cast<std::uint32_t>(i)});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.lower < b.lower;
  });
  bool moved = false;
  for (std::size_t i = 0; i < keys.size() && !moved; ++i) moved = keys[i].index != i;
  if (!moved) return;
  std::vector<FileNode> sorted;
  sorted.reserve(nodes.size());
  for (const Key& key : keys) sorted.push_back(std::move(nodes[key.index]));
  nodes = std::move(sorted);
}

// Characters that a word-final test looks through (Unicode's Case_Ignorable).
bool is_case_ignorable(gunichar c) {
  switch (g_unichar_type(c)) {
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_FORMAT:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_MODIFIER_SYMBOL:
      return true;
    default:
      break;
  }
  switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x00B7: case 0x0387: case 0x055F: case 0x05F4:
    case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52: case 0xFE55:
    case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      return false;
  }
}

bool is_cased(gunichar c) {
  const GUnicodeType type = g_unichar_type(c);
  return type == G_UNICODE_LOWERCASE_LETTER || type == G_UNICODE_UPPERCASE_LETTER ||
         type == G_UNICODE_TITLECASE_LETTER;
}

// The capital sigma at `at` ends a word: a cased letter before it and none
// after it, looking through case-ignorable characters on both sides.
bool is_final_sigma(const std::vector<gunichar>& text, std::size_t at) {
  std::size_t i = at;
  while (i > 0 && is_case_ignorable(text[i - 1])) --i;
  if (i == 0 || !is_cased(text[i - 1])) return false;
  std::size_t j = at + 1;
  while (j < text.size() && is_case_ignorable(text[j])) ++j;
  return j == text.size() || !is_cased(text[j]);
}

void append_utf8(std::string& out, gunichar c) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

}  // namespace

std::string lower_case(std::string_view name) {
  std::string out(name);
  if (is_ascii(name)) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  const std::string text = is_valid_utf8(name) ? std::string(name) : utf8_lossy(name);
  std::vector<gunichar> chars;
  for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p)) {
    chars.push_back(g_utf8_get_char(p));
  }
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const gunichar c = chars[i];
    if (c < 0x80) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c));
    } else if (c == 0x0130) {  // capital I with dot above: i and a combining dot
      out.append("i\xCC\x87");
    } else if (c == 0x03A3) {  // capital sigma: final or medial small sigma
      append_utf8(out, is_final_sigma(chars, i) ? 0x03C2 : 0x03C3);
    } else {
      append_utf8(out, g_unichar_tolower(c));
    }
  }
  return out;
}

int compare_file_nodes(const FileNode& a, const FileNode& b) {
  if (a.is_dir != b.is_dir) return a.is_dir ? -1 : 1;
  return lower_case(a.name).compare(lower_case(b.name));
}

bool is_folder(const std::string& path) {
  if (has_interior_nul(path)) return false;
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<FileNode> scan_tree(const std::string& folder, std::size_t entry_budget) {
  if (has_interior_nul(folder)) return {};
  Scan scan(entry_budget);
  std::vector<FileNode> nodes;
  scan_folder(folder, nullptr, scan, nodes);
  return nodes;
}

namespace {

std::size_t estimated_size(const std::vector<FileNode>& nodes) {
  std::size_t size = 2;
  for (const FileNode& node : nodes) {
    size += 48 + node.name.size() + node.path.size() + estimated_size(node.children);
  }
  return size;
}

void append_nodes(std::string& out, const std::vector<FileNode>& nodes) {
  out.push_back('[');
  bool first = true;
  for (const FileNode& node : nodes) {
    if (!first) out.push_back(',');
    first = false;
    out.append("{\"name\":");
    append_json_string(out, node.name);
    out.append(",\"path\":");
    append_json_string(out, node.path);
    out.append(node.is_dir ? ",\"isDir\":true,\"children\":" : ",\"isDir\":false,\"children\":");
    append_nodes(out, node.children);
    out.push_back('}');
  }
  out.push_back(']');
}

}  // namespace

std::string to_json_text(const std::vector<FileNode>& nodes) {
  std::string out;
  out.reserve(estimated_size(nodes));
  append_nodes(out, nodes);
  return out;
}

namespace {

// Whether `path` is `parent` joined with `name` as `join` does it.
bool is_joined(std::string_view path, std::string_view parent, std::string_view name) {
  const bool slash = !parent.empty() && parent.back() == '/';
  const std::size_t head = parent.size() + (slash ? 0 : 1);
  return path.size() == head + name.size() && path.substr(0, parent.size()) == parent &&
         (slash || path[parent.size()] == '/') && path.substr(head) == name;
}

void append_token(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back('\0');
}

}  // namespace

std::string to_listing(const std::vector<FileNode>& nodes, std::string_view root) {
  struct Group {
    const std::vector<FileNode>* children;
    std::string_view parent;
  };
  std::vector<Group> groups{{&nodes, root}};
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const Group group = groups[i];
    for (const FileNode& node : *group.children) {
      const bool joined = is_joined(node.path, group.parent, node.name);
      out.push_back(node.is_dir ? (joined ? 'd' : 'D') : (joined ? 'f' : 'F'));
      append_token(out, node.name);
      if (!joined) append_token(out, node.path);
      if (node.is_dir) groups.push_back(Group{&node.children, node.path});
    }
    out.push_back('\0');
  }
  return out;
}

}  // namespace tovrin::tree
