// Opening files and folders.
import { KEY_BINDINGS } from '../../base/keys';
import { insideEditor } from './focus';
import type { Action } from './types';

export const FILE_ACTIONS: readonly Action[] = [
  {
    name: 'openFile',
    labelKey: 'viewer.openFile',
    shortcut: KEY_BINDINGS.openFile,
    perform: (app) => void app.openFileDialog(),
  },
  {
    name: 'openFolder',
    labelKey: 'viewer.openFolder',
    shortcut: KEY_BINDINGS.openFolder,
    perform: (app) => void app.openFolderDialog(),
  },
  {
    name: 'quickOpen',
    labelKey: 'viewer.quickSearch',
    shortcut: KEY_BINDINGS.quickOpen,
    when: (app) => app.fileList().length > 0,
    perform: (app) => app.showQuickOpen(),
  },
  // In the editor the brackets indent and unindent the line: a press there
  // edits the document, and must not also leave it for another file.
  {
    name: 'nextFile',
    shortcut: KEY_BINDINGS.nextFile,
    leavesAlone: insideEditor,
    perform: (app) => app.stepFile(1),
  },
  {
    name: 'previousFile',
    shortcut: KEY_BINDINGS.previousFile,
    leavesAlone: insideEditor,
    perform: (app) => app.stepFile(-1),
  },
];
