#include "src/commands/file_ops.hpp"

#include "src/base/path_text.hpp"
#include "src/tree/tree.hpp"

#include <gio/gio.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tovrin::commands {

bool is_dir(const std::string& path) { return tree::is_folder(path); }

Result<std::string> scan_tree_json(const std::string& root) {
  if (!tree::is_folder(root)) return AppError::of("notADir");
  return tree::to_json_text(tree::scan_tree(root));
}

Result<std::string> scan_tree_listing(const std::string& root) {
  if (!tree::is_folder(root)) return AppError::of("notADir");
  return tree::to_listing(tree::scan_tree(root), root);
}

namespace {

// One component of a path, as the parent comparison of a rename sees it:
// repeated separators, a trailing separator and "." after the first
// component make no difference; ".." is kept as it is, letter case counts.
struct Component {
  enum Kind { kRoot, kCurrent, kParent, kNormal } kind;
  std::string_view text;
  bool operator==(const Component&) const = default;
};

std::vector<Component> components(std::string_view path) {
  std::vector<Component> out;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    out.push_back({Component::kRoot, {}});
  } else if (path == "." || path.starts_with("./")) {
    out.push_back({Component::kCurrent, {}});
    i = 1;
  }
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(i, end - i);
    if (part == "..") out.push_back({Component::kParent, {}});
    else if (!part.empty() && part != ".") out.push_back({Component::kNormal, part});
    i = end + 1;
  }
  return out;
}

// The path without its last component; none for the empty path and for a
// path that ends in the root. A relative path of one component has the empty
// path as its parent.
std::optional<std::vector<Component>> parent_of(std::string_view path) {
  std::vector<Component> parts = components(path);
  if (parts.empty() || parts.back().kind == Component::kRoot) return std::nullopt;
  parts.pop_back();
  return parts;
}

bool exists_without_following(const std::string& path) {
  struct stat info;
  return !has_interior_nul(path) && ::lstat(path.c_str(), &info) == 0;
}

// A symbolic link whose target cannot be reached (missing, or a loop of
// links): the tree lists it as a file, and renaming or trashing it acts on the
// link itself, as it does for any link.
bool is_dangling_link(const std::string& path) {
  struct stat info;
  return !has_interior_nul(path) && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

Status rename_file(const std::string& old_path, const std::string& new_path) {
  struct stat info;
  if (has_interior_nul(old_path) || (::stat(old_path.c_str(), &info) != 0 && !is_dangling_link(old_path))) {
    return AppError::of("sourceMissing");
  }

  // Any entry at the new name counts, a link whose target is missing too:
  // renaming onto it would replace it.
  if (exists_without_following(new_path)) return AppError::of("nameExists");

  const auto old_parent = parent_of(old_path);
  const auto new_parent = parent_of(new_path);
  if (old_parent.has_value() != new_parent.has_value()) return AppError::of("renameSameDirOnly");
  if (old_parent && *old_parent != *new_parent) return AppError::of("renameSameDirOnly");

  if (has_interior_nul(new_path)) return AppError::with_errno("renameFailed", kInvalidPathErrno);
  // The check above and the rename are two steps; the rename itself refuses
  // to replace, so an entry created meanwhile (another rename to the same
  // name, say) is never lost.
  if (::renameat2(AT_FDCWD, old_path.c_str(), AT_FDCWD, new_path.c_str(), RENAME_NOREPLACE) == 0) return Unit{};
  int error = errno;
  if (error == EEXIST) return AppError::of("nameExists");
  if (error == EINVAL || error == ENOSYS) {
    // A file system that cannot refuse to replace: check again just before a
    // plain rename.
    if (exists_without_following(new_path)) return AppError::of("nameExists");
    if (::rename(old_path.c_str(), new_path.c_str()) == 0) return Unit{};
    error = errno;
  }
  return AppError::with_errno("renameFailed", error);
}

Status delete_file_to_trash(const std::string& path) {
  if (has_interior_nul(path)) return AppError::with_errno("accessFailed", kInvalidPathErrno);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (!is_dangling_link(path)) return AppError::with_errno("accessFailed", error);
  } else if (S_ISDIR(info.st_mode)) {
    return AppError::of("deleteDirUnsupported");
  }

  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const bool trashed = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (trashed) return Unit{};
  AppError failure = AppError::with("trashFailed", error != nullptr ? error->message : "");
  g_clear_error(&error);
  return failure;
}

namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";

// Whether a file manager on the session bus can take ShowItems: one owns the
// name now, or the bus knows how to start one.
bool file_manager_on_bus(GDBusConnection* bus) {
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kFileManagerName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (owned != nullptr) {
    gboolean has_owner = FALSE;
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
    if (has_owner) return true;
  }
  GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (names == nullptr) return false;
  bool activatable = false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  while (!activatable && g_variant_iter_loop(iter, "&s", &name)) activatable = std::string_view(name) == kFileManagerName;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return activatable;
}

// Asks the file manager on the bus to show the item, without waiting for it.
Status send_show_items(GDBusConnection* bus, const std::string& absolute) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, &error);
  if (uri == nullptr) {
    AppError failure = AppError::with("finderFailed", error != nullptr ? error->message : "");
    g_clear_error(&error);
    return failure;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  // No callback: the message goes out marked as needing no reply, and whether
  // the file manager answers is not looked at. The flush waits only until the
  // message has been written to the bus, so that dropping what may be the
  // last reference to the connection cannot discard it.
  g_dbus_connection_call(bus, kFileManagerName, "/org/freedesktop/FileManager1", kFileManagerName, "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr,
                         nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
  return Unit{};
}

// Without a file manager on the bus: opens the folder holding the item with
// the desktop's default handler for folders.
Status open_containing_folder(const std::string& absolute, const std::string& why_not_bus) {
  GError* error = nullptr;
  gchar* folder = g_path_get_dirname(absolute.c_str());
  gchar* uri = g_filename_to_uri(folder, nullptr, &error);
  g_free(folder);
  const bool launched = uri != nullptr && g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (launched) return Unit{};
  std::string detail = error != nullptr ? error->message : "";
  g_clear_error(&error);
  if (!why_not_bus.empty()) detail = why_not_bus + "; " + detail;
  return AppError::with("finderFailed", detail);
}

// The one platform-specific step of revealing: the freedesktop file manager's
// ShowItems call on the session bus, else the containing folder opened by the
// desktop's default handler; "finderFailed" only when neither can be done.
// (Where a program does this instead, e.g. `open -R PATH`, it is spawned
// here, not waited for.)
Status start_file_manager_reveal(const std::string& path) {
  gchar* canonical = g_canonicalize_filename(path.c_str(), nullptr);
  const std::string absolute = canonical;
  g_free(canonical);

  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  std::string why_not_bus;
  if (bus == nullptr) {
    why_not_bus = error != nullptr ? error->message : "no session bus";
    g_clear_error(&error);
  } else if (g_dbus_connection_is_closed(bus)) {
    why_not_bus = "The session bus connection is closed";
  } else if (file_manager_on_bus(bus)) {
    Status sent = send_show_items(bus, absolute);
    g_object_unref(bus);
    return sent;
  }
  if (bus != nullptr) g_object_unref(bus);
  return open_containing_folder(absolute, why_not_bus);
}

}  // namespace

Status reveal_in_finder(const std::string& path) {
  // The path is not checked, except that it must be one the system can take.
  if (has_interior_nul(path)) return AppError::with_errno("finderFailed", kInvalidPathErrno);
  return start_file_manager_reveal(path);
}

}  // namespace tovrin::commands
