// The tab strip: closing, reopening and cycling through the tabs.
import { KEY_BINDINGS } from '../../base/keys';
import { insideEditor } from './focus';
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
  // In the editor Shift and the brackets fold and unfold the code there.
  {
    name: 'nextTab',
    shortcut: KEY_BINDINGS.nextTab,
    leavesAlone: insideEditor,
    perform: (app) => app.cycleTab(1),
  },
  {
    name: 'previousTab',
    shortcut: KEY_BINDINGS.previousTab,
    leavesAlone: insideEditor,
    perform: (app) => app.cycleTab(-1),
  },
];
