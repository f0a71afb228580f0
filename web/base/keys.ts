// The key bindings: for each action that has a key, the key values it answers
// to, the Shift rule and the text that names it in the interface. The action
// records test keys against this table and the message texts that show a key
// compose it from here, so a key and its hint cannot drift apart.

/** Whether Shift must be up, down, or may be either for a binding to match. */
export type ShiftRule = 'up' | 'down' | 'any';

export interface KeyBinding {
  /** The key values (`KeyboardEvent.key`) it answers to. */
  keys: readonly string[];
  shift: ShiftRule;
  /** The binding as the interface names it, e.g. "⌘O". */
  display: string;
}

// The platform's names of the keys, in the one place that spells them.
const COMMAND = '⌘';
const SHIFT = '⇧';
const ENTER = '↵';

function command(keys: readonly string[], shift: ShiftRule, shown: string): KeyBinding {
  return { keys, shift, display: COMMAND + (shift === 'down' ? SHIFT : '') + shown };
}

export const KEY_BINDINGS = {
  openFile: command(['o', 'O'], 'up', 'O'),
  openFolder: command(['o', 'O'], 'down', 'O'),
  quickOpen: command(['p', 'P'], 'any', 'P'),
  contentSearch: command(['f', 'F'], 'any', 'F'),
  goToLine: command(['l', 'L'], 'any', 'L'),
  settings: command([','], 'any', ','),
  closeTab: command(['w', 'W'], 'any', 'W'),
  toggleMode: command(['e', 'E'], 'any', 'E'),
  save: command(['s', 'S'], 'any', 'S'),
  zoomIn: command(['=', '+'], 'any', '+'),
  zoomOut: command(['-'], 'any', '-'),
  zoomReset: command(['0'], 'any', '0'),
  nextFile: command([']'], 'up', ']'),
  previousFile: command(['['], 'up', '['),
  /** Within the content search field: the match before and after the current one. */
  previousMatch: { keys: ['Enter'], shift: 'down', display: SHIFT + ENTER },
  nextMatch: { keys: ['Enter'], shift: 'up', display: ENTER },
} as const satisfies Record<string, KeyBinding>;

export type BindingName = keyof typeof KEY_BINDINGS;

/** The interface texts of the bindings, by name. */
export const KEY_TEXT = Object.fromEntries(
  Object.entries(KEY_BINDINGS).map(([name, binding]) => [name, binding.display]),
) as { readonly [name in BindingName]: string };

/** Whether a key event's key value and Shift state match `binding`. */
export function matchesBinding(binding: KeyBinding, event: Pick<KeyboardEvent, 'key' | 'shiftKey'>): boolean {
  if (!binding.keys.includes(event.key)) return false;
  if (binding.shift === 'up') return !event.shiftKey;
  if (binding.shift === 'down') return event.shiftKey;
  return true;
}
