// Every name the page and the native side share: the commands the page calls and
// the events the native side sends. The dispatcher's table and everything that
// emits read them from here, so each name is written once on this side.
#pragma once

namespace tovrin::names {

// Commands.
inline constexpr char kIsDir[] = "is_dir";
inline constexpr char kScanTree[] = "scan_tree";
inline constexpr char kWriteFile[] = "write_file";
inline constexpr char kWatchPath[] = "watch_path";
inline constexpr char kRenameFile[] = "rename_file";
inline constexpr char kRevealInFinder[] = "reveal_in_finder";
inline constexpr char kConvertDocHtml[] = "convert_doc_html";
inline constexpr char kSetWindowAlpha[] = "set_window_alpha";
inline constexpr char kReadMarkdownFile[] = "read_markdown_file";
inline constexpr char kDeleteFileToTrash[] = "delete_file_to_trash";
inline constexpr char kTakePendingOpenFiles[] = "take_pending_open_files";
inline constexpr char kTakeInterruptedSaves[] = "take_interrupted_saves";

// Events.
inline constexpr char kFileChanged[] = "file-changed";        // payload: the changed paths
inline constexpr char kOpenFileSignal[] = "open-file-signal";  // payload: null

}  // namespace tovrin::names
