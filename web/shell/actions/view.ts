// Reading the shown document: go to line, content search.
import { KEY_BINDINGS } from '../../base/keys';
import { recordOf } from '../../viewers/registry';
import { canSearch } from '../slices/bars';
import { focusPanelFilter, insideEditor } from './focus';
import type { Action } from './types';

export const VIEW_ACTIONS: readonly Action[] = [
  {
    name: 'goToLine',
    shortcut: KEY_BINDINGS.goToLine,
    // The bar moves the view only: in the editor the key selects lines (with
    // Shift, every occurrence), and its own go to line is Control+Alt+G.
    leavesAlone: insideEditor,
    when: (app) => {
      const { activePath, tabs } = app.store.get();
      const tab = tabs.find((candidate) => candidate.path === activePath);
      return activePath !== null && tab?.mode !== 'edit' && recordOf(activePath).numberedLines;
    },
    perform: (app) => app.showGoToLine(),
  },
  {
    name: 'contentSearch',
    labelKey: 'viewer.contentSearch',
    shortcut: KEY_BINDINGS.contentSearch,
    // The editor opens its own search; a press in a panel finds in that panel's list.
    leavesAlone: insideEditor,
    handledInPlace: focusPanelFilter,
    when: (app) => canSearch(app.store.get().activePath),
    perform: (app) => app.showSearch(),
  },
];
