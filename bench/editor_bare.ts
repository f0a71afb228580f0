// The bare editor the editing benchmark compares the program with: the same
// CodeMirror setup and language extensions on a plain element, with no React,
// no application state and no copies. Bundled by bench/editor.mjs into one
// script that the benchmark runs in the program's own page.
import { basicSetup, EditorView } from '@uiw/react-codemirror';
import { editorExtensions } from '../web/editor/extensions';

declare global {
  interface Window {
    __bareEditor: (parent: HTMLElement, text: string, path: string) => Promise<number>;
  }
}

// Makes the editor (its language loaded first, as the program's page has it by
// then) and resolves with the time from its creation to the frame after it.
window.__bareEditor = async (parent, text, path) => {
  const language = editorExtensions(path);
  const extensions = [...language.extensions];
  if (language.later !== null) extensions.push(await language.later.language.load());
  const started = performance.now();
  const setup = basicSetup({ lineNumbers: true, foldGutter: true, highlightActiveLine: true, autocompletion: false });
  new EditorView({ doc: text, parent, extensions: [setup, EditorView.theme({ '&': { height: '100%' } }), extensions] });
  return new Promise((resolve) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve(performance.now() - started);
      channel.port2.postMessage(0);
    }),
  );
};
