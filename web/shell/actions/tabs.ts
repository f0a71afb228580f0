// The tab strip: closing, reopening and cycling through the tabs.
import { KEY_BINDINGS } from '../../base/keys';
import type { Action } from './types';

export const TAB_ACTIONS: readonly Action[] = [
  {
    name: 'closeTab',
    shortcut: KEY_BINDINGS.closeTab,
    when: (app) => app.store.get().activePath !== null,
    perform: (app) => {
      const { activePath } = app.store.get();
      if (activePath !== null) void app.closeTab(activePath);
    },
  },
  {
    name: 'reopenTab',
    shortcut: KEY_BINDINGS.reopenTab,
    perform: (app) => app.reopenClosedTab(),
  },
  // These switch tabs from the editor too: the editor leaves Shift and the
  // brackets to the window (the brackets alone indent there).
  {
    name: 'nextTab',
    shortcut: KEY_BINDINGS.nextTab,
    perform: (app) => app.cycleTab(1),
  },
  {
    name: 'previousTab',
    shortcut: KEY_BINDINGS.previousTab,
    perform: (app) => app.cycleTab(-1),
  },
];
