// The window's own dialogs.
import { KEY_BINDINGS } from '../../base/keys';
import type { Action } from './types';

export const WINDOW_ACTIONS: readonly Action[] = [
  {
    name: 'settings',
    shortcut: KEY_BINDINGS.settings,
    perform: (app) => app.openSettings(),
  },
];
