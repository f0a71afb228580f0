// The text editor of a document in edit mode, loaded on the first switch to
// edit mode and made anew for each document.

import { oneDark } from '@codemirror/theme-one-dark';
import CodeMirror, { type ReactCodeMirrorRef } from '@uiw/react-codemirror';
import { useEffect, useRef, useState } from 'react';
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
  /** Every change the user makes, with the whole text. */
  onChange: (text: string) => void;
}

const SETUP = { lineNumbers: true, foldGutter: true, highlightActiveLine: true, autocompletion: false } as const;

export default function Editor({ value, filePath, theme, fontSize, onChange }: EditorProps) {
  // The language is settled once per editor; a language still to be fetched
  // comes into its slot when it has loaded.
  const [language] = useState(() => editorExtensions(filePath));
  const ref = useRef<ReactCodeMirrorRef>(null);
  useEffect(() => {
    const later = language.later;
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
  }, [language]);

  return (
    <div className="editor-wrap" style={{ fontSize: `${fontSize}px` }}>
      <CodeMirror
        ref={ref}
        value={value}
        height="100%"
        theme={theme === 'dark' ? oneDark : 'light'}
        basicSetup={SETUP}
        extensions={language.extensions}
        onChange={onChange}
      />
    </div>
  );
}
