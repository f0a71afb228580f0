// Editors may hold back the report of their latest changes for a moment (see
// web/editor/Editor.tsx). Whatever reads the unsaved copies to act on them (a
// save, a question before closing) first has every held-back report sent.

const flushers = new Set<() => void>();

/** Adds a sender of held-back reports; the returned function removes it. */
export function addPendingEditsFlusher(flush: () => void): () => void {
  flushers.add(flush);
  return () => flushers.delete(flush);
}

/** Sends every held-back editor report now. */
export function flushPendingEdits(): void {
  for (const flush of [...flushers]) flush();
}
