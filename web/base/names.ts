// Every name the page and the native half share: the commands the page calls,
// the facility operations of the shell, and the events the shell sends. Nothing
// else in the page spells one of these strings.

/** The application's own commands. */
export const COMMAND = {
  readMarkdownFile: 'read_markdown_file',
  writeFile: 'write_file',
  scanTree: 'scan_tree',
  watchPath: 'watch_path',
  isDir: 'is_dir',
  setWindowAlpha: 'set_window_alpha',
  deleteFileToTrash: 'delete_file_to_trash',
  renameFile: 'rename_file',
  revealInFinder: 'reveal_in_finder',
  convertDocHtml: 'convert_doc_html',
  takePendingOpenFiles: 'take_pending_open_files',
  takeInterruptedSaves: 'take_interrupted_saves',
} as const;

/** The shell's own operations: events, dialogs, the clipboard. */
export const FACILITY = {
  listen: 'event.listen',
  unlisten: 'event.unlisten',
  messageBox: 'dialog.message',
  openPanel: 'dialog.open',
  writeClipboardText: 'clipboard.write_text',
  answerClose: 'window.answer_close',
} as const;

/** The events the shell sends to the page. */
export const EVENT = {
  /** Files dragged onto the window. */
  fileDrop: 'window:file-drop',
  /** The system handed over files to open while the program runs. */
  openFileSignal: 'open-file-signal',
  /** Something changed in the watched folder (payload: the changed paths). */
  fileChanged: 'file-changed',
  /** The window is asked to close; it waits for the page's answer (answerClose). */
  closeRequested: 'window:close-requested',
  /**
   * The program is asked to stop (a signal): the window closes once the page
   * answers (answerClose), or after a moment; nothing is to be asked.
   */
  ending: 'app:ending',
} as const;
