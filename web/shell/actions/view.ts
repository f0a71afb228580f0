// Reading the shown document: go to line, content search.
import { KEY_BINDINGS } from '../../base/keys';
import { recordOf } from '../../viewers/registry';
import { canSearch } from '../slices/bars';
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
    // Inside the editor the key belongs to the editor's own search.
    when: (app) => canSearch(app.store.get().activePath) && !document.activeElement?.closest('.cm-editor'),
    perform: (app) => app.showSearch(),
  },
];
