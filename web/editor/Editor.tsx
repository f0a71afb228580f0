// The text editor of a document in edit mode, loaded on the first switch to
// edit mode and made anew for each document.

import { oneDark } from '@codemirror/theme-one-dark';
import CodeMirror, { EditorView, ExternalChange, type ReactCodeMirrorRef } from '@uiw/react-codemirror';
import { useEffect, useRef, useState } from 'react';
import { normalizeLineEnds } from '../base/lineEnds';
import { addPendingEditsFlusher } from '../base/pendingEdits';
import { editorExtensions } from './extensions';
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
}

const SETUP = { lineNumbers: true, foldGutter: true, highlightActiveLine: true, autocompletion: false } as const;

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

export default function Editor({ value, filePath, theme, fontSize, onChange }: EditorProps) {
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
    return { language, reporter, initial: value, extensions: [...language.extensions, ...reporter.extensions, clearOfFloatingControls] };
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

  // A text from outside (a reload, a save that dropped the copy) replaces the
  // editor's own, unless it is the same text (the editor holds "\n" line ends).
  useEffect(() => {
    if (value === known.current) return;
    known.current = value;
    const view = ref.current?.view;
    if (!view) return;
    const text = normalizeLineEnds(value);
    if (text === view.state.doc.toString()) return;
    view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, annotations: [ExternalChange.of(true)] });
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
      />
    </div>
  );
}
