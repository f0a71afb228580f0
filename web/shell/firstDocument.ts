// What the first document needs, started while the page itself starts. The
// window's first render and the restore come before the first document can be
// shown; the render worker alone takes longer than both to load its renderers.
// So the page entry takes the queue of handed-over files at once and, for the
// document that will be shown first (the last handed-over file, else the
// restored active tab), starts the render worker and reads the document
// meanwhile, and has it rendered as soon as it is read. The restore and the
// tab's load then take what is ready, and the document's view takes over the
// render as it stands.

import { MAX_TEXT_BYTES, readMarkdownText, takePendingOpenFiles, type DocumentText } from '../base/bridge';
import { fileDirOf } from '../base/paths';
import { detectFileKind } from '../viewers/fileKind';
import { recordOf } from '../viewers/registry';
import { prefetchRender, warmRenderWorker } from '../view/renderClient';
import { heldBackAtStart, loadCrashRecord } from './crashRecord';
import { loadPrefs } from './prefs';
import { restoredActivePath } from './slices/folder';
import { loadWorkspaceState } from './workspace';

interface Early {
  /** The answer of the early take, not yet given to the restore. */
  taken: Promise<unknown> | null;
  /** The document read ahead, not yet given to its tab. */
  content: { path: string; text: Promise<DocumentText> } | null;
}

let early: Early | null = null;

/** The handed-over paths of a take's answer, in order. */
export function pathsOf(answer: unknown): string[] {
  return Array.isArray(answer) ? answer.filter((path): path is string => typeof path === 'string' && path !== '') : [];
}

/**
 * The document the start will show first: the last handed-over path, else the
 * active tab the restore brings back (never one held back after a crash); and
 * whether the start shows it at once, or only after scanning the stored folder.
 */
export function firstDocumentOf(handedOver: readonly string[]): { path: string | null; soon: boolean } {
  const record = loadWorkspaceState();
  const soon = record.folder === null;
  if (handedOver.length > 0) return { path: handedOver[handedOver.length - 1], soon };
  return { path: restoredActivePath(record, new Set(heldBackAtStart(loadCrashRecord(), record.tabs))), soon };
}

/**
 * Starts, at page entry, what the first document needs: the take of the
 * handed-over files, and once its answer is in, the render worker and the read
 * of the first document when it is of a kind the worker renders. Nothing is
 * written and nothing fails: a failed take or read is met again, and handled,
 * where the page would have asked anyway.
 */
export function prepareFirstDocument(): void {
  const taken = takePendingOpenFiles();
  const state: Early = { taken, content: null };
  early = state;
  taken.then(
    (answer) => {
      const { path, soon } = firstDocumentOf(pathsOf(answer));
      if (path === null) return;
      const record = recordOf(path);
      if (!record.rendersInWorker || record.content !== 'text') return;
      try {
        warmRenderWorker();
      } catch {
        // The view starts it when it asks.
      }
      // The text is read ahead only when the document is shown as soon as the
      // page is up: read before a folder scan of any length, it could be stale
      // by the time its folder is watched.
      if (!soon) return;
      const text = readMarkdownText(path, MAX_TEXT_BYTES);
      // Not a rejection left unhandled: the tab's load sees it.
      text.then((read) => renderAhead(path, read.text), () => {});
      state.content = { path, text };
    },
    () => {
      // The restore takes the queue again and meets the failure there.
    },
  );
}

/**
 * Has the render worker render `text`, the content of `path`, as the view
 * will ask for it once the restore shows the document: same kind, folder,
 * language and interface language.
 */
export function renderAhead(path: string, text: string): void {
  if (text === '') return;
  const { kind, language } = detectFileKind(path);
  try {
    prefetchRender({ kind, content: text, fileDir: fileDirOf(path), language, uiLang: loadPrefs().lang });
  } catch {
    // The view asks for it itself.
  }
}

/** The early take's answer, once; null when none was made or it was given already. */
export function takeEarlyPendingFiles(): Promise<unknown> | null {
  if (early === null || early.taken === null) return null;
  const { taken } = early;
  early.taken = null;
  return taken;
}

/** The content read ahead for `path`, once; null when there is none for it. */
export function takeReadAhead(path: string): Promise<DocumentText> | null {
  if (early === null || early.content === null || early.content.path !== path) return null;
  const { text } = early.content;
  early.content = null;
  return text;
}

/**
 * Forgets what was started: the restore calls it once the first document's
 * load has begun, so that a read ahead not used then is not used later, stale.
 */
export function forgetFirstDocument(): void {
  early = null;
}
