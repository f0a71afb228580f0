// Every action, and the one key handler that walks them.
import { matchesBinding, type KeyPress } from '../../base/keys';
import type { AppController } from '../operations';
import { FILE_ACTIONS } from './files';
import type { Action } from './types';
import { EDIT_ACTIONS } from './edit';
import { TAB_ACTIONS } from './tabs';
import { VIEW_ACTIONS } from './view';
import { WINDOW_ACTIONS } from './window';
import { ZOOM_ACTIONS } from './zoom';

export type { Action } from './types';

export const ACTIONS: readonly Action[] = [
  ...FILE_ACTIONS,
  ...VIEW_ACTIONS,
  ...EDIT_ACTIONS,
  ...TAB_ACTIONS,
  ...ZOOM_ACTIONS,
  ...WINDOW_ACTIONS,
];

/** The action a key press asks for: only with Command or Control held, the first whose binding matches. */
export function actionForKey(
  event: KeyPress & Pick<KeyboardEvent, 'metaKey' | 'ctrlKey'>,
  actions: readonly Action[] = ACTIONS,
): Action | undefined {
  if (!event.metaKey && !event.ctrlKey) return undefined;
  return actions.find((action) => action.shortcut !== undefined && matchesBinding(action.shortcut, event));
}

/**
 * Registers the keyboard shortcuts for the page's life and returns the function
 * that removes them. They work in every field as well, but each key has one
 * owner: a key the editor binds itself (find, the brackets, L) is the
 * editor's while the focus is in it, and its action leaves those presses
 * alone. Each action reads the state as it is at the key press. A matching key
 * has its default cancelled even when the action's condition fails, unless
 * the action leaves presses from where this one came alone.
 */
export function registerShortcuts(app: AppController, actions: readonly Action[] = ACTIONS): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    const action = actionForKey(event, actions);
    if (action === undefined || action.leavesAlone?.(event.target)) return;
    event.preventDefault();
    if (action.handledInPlace?.()) return;
    if (action.when?.(app) ?? true) action.perform(app);
  };
  window.addEventListener('keydown', onKeyDown);
  return () => window.removeEventListener('keydown', onKeyDown);
}
