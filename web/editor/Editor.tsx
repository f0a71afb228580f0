// The text editor of a document in edit mode, loaded on the first switch to
// edit mode and made anew for each document.

import { oneDark } from '@codemirror/theme-one-dark';
import CodeMirror, { EditorView, ExternalChange, type ReactCodeMirrorRef } from '@uiw/react-codemirror';
import { useEffect, useRef, useState } from 'react';
import { normalizeLineEnds } from '../base/lineEnds';
import { addPendingEditsFlusher } from '../base/pendingEdits';
import { provideTopLine } from '../base/readingLine';
import { editorExtensions } from './extensions';
import { editorKeys } from './keys';
import './editor.css';

export interface EditorProps {
  /** The text to show; a change from outside replaces the editor's text without a report. */
  value: string;
  /** The document's path, for its language ("" with none). */
  filePath: string;
  /** "dark" gives the one-dark look; anything else the light one. */
  theme: string;
  /** Font size in px. */
  fontSize: number;
  /** Every change the user makes, with the whole text and the document's path. */
  onChange: (text: string, path: string) => void;
  /** The line (from 1) to show at the top at first: the reader's place in the view just left. None: the top. */
  initialTopLine?: number | null;
}

// The fold keys come with the editor's own (editorKeys), less the two the window switches tabs with.
const SETUP = { lineNumbers: true, foldGutter: true, highlightActiveLine: true, autocompletion: false, foldKeymap: false } as const;

/**
 * The caret is kept above the floating controls at the document area's foot
 * (the room the style sheet keeps for them, --float-room), so that the line
 * typed at the end of a long document never goes under them.
 */
const clearOfFloatingControls = EditorView.scrollMargins.of((view) => {
  const room = parseFloat(getComputedStyle(view.scrollDOM).getPropertyValue('--float-room'));
  return Number.isFinite(room) ? { bottom: room } : null;
});

/**
 * From this length on, the whole text is not taken out of the editor on every
 * keystroke (megabytes copied and compared while the next key waits): the
 * changes are reported at most once per REPORT_DELAY_MS, and at once when the
 * editor loses the focus, goes away, or the application asks for them
 * (flushPendingEdits) before it reads the copies.
 */
export const DEFERRED_REPORT_LENGTH = 100_000;
export const REPORT_DELAY_MS = 250;

/** Reports the editor's text to `report`, at once for short texts, else a little later. */
function textReporter(report: (text: string) => void) {
  let pending: EditorView | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const flush = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const view = pending;
    if (view === null) return;
    pending = null;
    report(view.state.doc.toString());
  };
  const listener = EditorView.updateListener.of((update) => {
    if (!update.docChanged || update.transactions.some((tr) => tr.annotation(ExternalChange))) return;
    pending = update.view;
    if (update.state.doc.length < DEFERRED_REPORT_LENGTH) flush();
    else if (timer === null) timer = setTimeout(flush, REPORT_DELAY_MS);
  });
  const onBlur = EditorView.domEventHandlers({
    blur: () => {
      flush();
      return false;
    },
  });
  return { flush, extensions: [listener, onBlur] };
}

/**
 * The line (from 1) at the top edge of the editor's scrolling area, read from
 * the lines drawn there: the editor's own reckoning of the heights of lines it
 * has not drawn yet can be off until it has measured them.
 */
function topLineOf(view: EditorView): number {
  const edge = view.scrollDOM.getBoundingClientRect().top + 2;
  let pos: number | null = null;
  try {
    pos = view.posAtCoords({ x: view.contentDOM.getBoundingClientRect().left + 1, y: edge }, false);
  } catch {
    // Without layout (no boxes to look at) the reckoning has to do.
  }
  if (pos === null) {
    const documentTop = view.contentDOM.getBoundingClientRect().top + view.documentPadding.top;
    pos = view.lineBlockAtHeight(Math.max(0, edge - documentTop)).from;
  }
  return view.state.doc.lineAt(pos).number;
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * The change that turns `old` into `text`: the part between their common
 * start and common end, never splitting a character; null when they are the
 * same.
 */
export function differingPart(old: string, text: string): { from: number; to: number; insert: string } | null {
  if (old === text) return null;
  const shorter = Math.min(old.length, text.length);
  let start = 0;
  while (start < shorter && old.charCodeAt(start) === text.charCodeAt(start)) start++;
  if (start > 0 && isHighSurrogate(old.charCodeAt(start - 1))) start--;
  let end = 0;
  while (end < shorter - start && old.charCodeAt(old.length - 1 - end) === text.charCodeAt(text.length - 1 - end)) end++;
  if (end > 0 && isLowSurrogate(old.charCodeAt(old.length - end))) end--;
  return { from: start, to: old.length - end, insert: text.slice(start, text.length - end) };
}

/** Frames after the first placing in which the line is placed again, once the editor has measured the lines around it. */
const PLACE_AGAIN_FRAMES = 3;

/**
 * An editor made for a switch to edit mode (by key or button) takes the
 * focus, so that typing goes straight in, and starts at the reader's place:
 * that line at the top, the cursor at its start, so that what is typed goes
 * where the reader was looking.
 */
function startEditing(view: EditorView, topLine: number | null | undefined): void {
  view.focus();
  if (!topLine || topLine <= 1) return;
  const line = view.state.doc.line(Math.min(Math.floor(topLine), view.state.doc.lines));
  const place = () => view.dispatch({ effects: EditorView.scrollIntoView(line.from, { y: 'start', yMargin: 0 }) });
  view.dispatch({ selection: { anchor: line.from } });
  place();
  // A line far down is first placed by heights the editor only estimates: it
  // is placed again once they are measured, unless the reader has moved on.
  let frames = PLACE_AGAIN_FRAMES;
  const INPUT = ['wheel', 'keydown', 'pointerdown', 'touchstart'] as const;
  const stop = () => {
    frames = 0;
    for (const type of INPUT) view.dom.removeEventListener(type, stop, true);
  };
  for (const type of INPUT) view.dom.addEventListener(type, stop, true);
  const again = () => {
    if (!view.dom.isConnected || frames-- <= 0) return stop();
    if (topLineOf(view) !== line.number) place();
    requestAnimationFrame(again);
  };
  requestAnimationFrame(again);
}

export default function Editor({ value, filePath, theme, fontSize, onChange, initialTopLine }: EditorProps) {
  const ref = useRef<ReactCodeMirrorRef>(null);
  // The text last reported or put in: the echo of a report is known at a glance.
  const known = useRef(value);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;
  // The language and the reporter are settled once per editor; a language still
  // to be fetched comes into its slot when it has loaded.
  const [setup] = useState(() => {
    const language = editorExtensions(filePath);
    const reporter = textReporter((text) => {
      known.current = text;
      onChangeRef.current(text, filePath);
    });
    return {
      language,
      reporter,
      initial: value,
      topLine: initialTopLine,
      extensions: [...language.extensions, ...reporter.extensions, clearOfFloatingControls, editorKeys],
    };
  });

  useEffect(() => {
    const later = setup.language.later;
    if (later === null) return;
    let live = true;
    later.language.load().then(
      (support) => {
        if (live) ref.current?.view?.dispatch({ effects: later.slot.reconfigure(support) });
      },
      () => {
        // Without its language the text is still edited, as plain text.
      },
    );
    return () => {
      live = false;
    };
  }, [setup]);

  // What is typed is never lost with the editor, and the application can have
  // a report still due sent before it reads the copies.
  useEffect(() => {
    const remove = addPendingEditsFlusher(setup.reporter.flush);
    return () => {
      remove();
      setup.reporter.flush();
    };
  }, [setup]);

  // The switch back to the view asks where the reader is.
  useEffect(
    () =>
      provideTopLine(() => {
        const view = ref.current?.view;
        return view ? topLineOf(view) : null;
      }),
    [],
  );

  // A text from outside (a reload, a save that dropped the copy) replaces the
  // editor's own, unless it is the same text (the editor holds "\n" line ends).
  // Only the part that differs is replaced, so that the caret, the selection
  // and the scroll stay with the text around them.
  useEffect(() => {
    if (value === known.current) return;
    known.current = value;
    const view = ref.current?.view;
    if (!view) return;
    const change = differingPart(view.state.doc.toString(), normalizeLineEnds(value));
    if (change === null) return;
    view.dispatch({ changes: change, annotations: [ExternalChange.of(true)] });
  }, [value]);

  return (
    <div className="editor-wrap" style={{ fontSize: `${fontSize}px` }}>
      <CodeMirror
        ref={ref}
        value={setup.initial}
        height="100%"
        theme={theme === 'dark' ? oneDark : 'light'}
        basicSetup={SETUP}
        extensions={setup.extensions}
        onCreateEditor={(view) => startEditing(view, setup.topLine)}
      />
    </div>
  );
}
