// Opening files and folders.
import { KEY_BINDINGS } from '../../base/keys';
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
    // Quick open lists the open folder's files, which are not gathered yet.
    when: () => false,
    perform: () => {},
  },
];
