import type { KeyBinding } from '../../base/keys';
import type { AppController } from '../operations';

/**
 * One thing the user can do: its name, the message key of its label, its key
 * binding, the condition under which it acts, and what it does. Shortcuts,
 * menus and hints all read these records.
 */
export interface Action {
  name: string;
  labelKey?: string;
  shortcut?: KeyBinding;
  /** Presses from these targets are left alone: not handled, their default kept. */
  leavesAlone?: (target: EventTarget | null) => boolean;
  /** Handles the press where the focus is, before the condition is asked; true when it did. */
  handledInPlace?: () => boolean;
  /** Without it the action always acts. A key whose condition fails is still taken. */
  when?: (app: AppController) => boolean;
  perform: (app: AppController) => void;
}
