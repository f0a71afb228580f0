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
    when: (app) => {
      const { activePath } = app.store.get();
      return activePath !== null && recordOf(activePath).numberedLines;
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
