// Editing the active document: switching between view and edit, saving.
import { KEY_BINDINGS } from '../../base/keys';
import type { Action } from './types';

export const EDIT_ACTIONS: readonly Action[] = [
  {
    name: 'toggleMode',
    shortcut: KEY_BINDINGS.toggleMode,
    when: (app) => app.store.get().activePath !== null,
    perform: (app) => {
      const { tabs, activePath } = app.store.get();
      const mode = tabs.find((tab) => tab.path === activePath)?.mode;
      app.setMode(mode === 'view' ? 'edit' : 'view');
    },
  },
  {
    name: 'save',
    shortcut: KEY_BINDINGS.save,
    // Without an unsaved copy it writes nothing.
    perform: (app) => void app.saveActive(),
  },
];
