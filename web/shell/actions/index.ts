// Every action, and the one key handler that walks them.
import { matchesBinding } from '../../base/keys';
import type { AppController } from '../controller';
import { FILE_ACTIONS } from './files';
import type { Action } from './types';
import { VIEW_ACTIONS } from './view';

export type { Action } from './types';

export const ACTIONS: readonly Action[] = [...FILE_ACTIONS, ...VIEW_ACTIONS];

/** The action a key press asks for: only with Command or Control held, the first whose binding matches. */
export function actionForKey(
  event: Pick<KeyboardEvent, 'key' | 'shiftKey' | 'metaKey' | 'ctrlKey'>,
  actions: readonly Action[] = ACTIONS,
): Action | undefined {
  if (!event.metaKey && !event.ctrlKey) return undefined;
  return actions.find((action) => action.shortcut !== undefined && matchesBinding(action.shortcut, event));
}

/**
 * Registers the keyboard shortcuts for the page's life and returns the function
 * that removes them. They work in every field as well; each action reads the
 * state as it is at the key press. A matching key has its default cancelled
 * even when the action's condition fails.
 */
export function registerShortcuts(app: AppController, actions: readonly Action[] = ACTIONS): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    const action = actionForKey(event, actions);
    if (action === undefined) return;
    event.preventDefault();
    if (action.when?.(app) ?? true) action.perform(app);
  };
  window.addEventListener('keydown', onKeyDown);
  return () => window.removeEventListener('keydown', onKeyDown);
}
