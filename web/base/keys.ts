// The key bindings: for each action that has a key, the key values it answers
// to, the Shift rule and the text that names it in the interface. The action
// records test keys against this table and the message texts that show a key
// compose it from here, so a key and its hint cannot drift apart.

import { DESKTOP, type Desktop } from './platformTexts';

/** Whether Shift must be up, down, or may be either for a binding to match. */
export type ShiftRule = 'up' | 'down' | 'any';

export interface KeyBinding {
  /** The key values (`KeyboardEvent.key`) it answers to. */
  keys: readonly string[];
  shift: ShiftRule;
  /** The binding as the interface names it, e.g. "⌘O" or "Ctrl+O". */
  display: string;
}

interface KeyNames {
  command: string;
  shift: string;
  /** Enter as part of a chord; alone it shows as "↵" everywhere. */
  enter: string;
  /** What stands between the parts of a chord. */
  join: string;
}

// The platform's names of the keys, in the one place that spells them: the Mac
// writes its modifier symbols run together, other desktops name the keys and
// join them with "+". Control stands in for Command there.
const KEY_NAMES: Readonly<Record<Desktop, KeyNames>> = {
  mac: { command: '⌘', shift: '⇧', enter: '↵', join: '' },
  other: { command: 'Ctrl', shift: 'Shift', enter: 'Enter', join: '+' },
};

const NAMES = KEY_NAMES[DESKTOP];
const ENTER_ALONE = '↵';

function chord(...parts: string[]): string {
  return parts.join(NAMES.join);
}

function command(keys: readonly string[], shift: ShiftRule, shown: string): KeyBinding {
  return { keys, shift, display: shift === 'down' ? chord(NAMES.command, NAMES.shift, shown) : chord(NAMES.command, shown) };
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
  nextTab: command([']'], 'down', ']'),
  previousTab: command(['['], 'down', '['),
  reopenTab: command(['t', 'T'], 'down', 'T'),
  /** Within the content search field: the match before and after the current one. */
  previousMatch: { keys: ['Enter'], shift: 'down', display: chord(NAMES.shift, NAMES.enter) },
  nextMatch: { keys: ['Enter'], shift: 'up', display: ENTER_ALONE },
} as const satisfies Record<string, KeyBinding>;

export type BindingName = keyof typeof KEY_BINDINGS;

/** The interface texts of the bindings, by name. */
export const KEY_TEXT = Object.fromEntries(
  Object.entries(KEY_BINDINGS).map(([name, binding]) => [name, binding.display]),
) as { readonly [name in BindingName]: string };

// With Shift held, many keyboards report the bracket keys by their shifted
// characters ("}" and "{"), so the bracket bindings would never be reached
// with Shift. The physical key stands for the bracket then.
const BRACKET_CODES: Readonly<Record<string, string>> = { BracketRight: ']', BracketLeft: '[' };

/** What a binding looks at in a key event; the physical key may be unknown. */
export type KeyPress = Pick<KeyboardEvent, 'key' | 'shiftKey'> & { code?: string };

/** The key value a binding is tested against: the event's own, or the bracket of a bracket key pressed with Shift. */
function keyOf(event: KeyPress): string {
  if (event.shiftKey && event.code !== undefined && Object.hasOwn(BRACKET_CODES, event.code)) return BRACKET_CODES[event.code];
  return event.key;
}

/** Whether a key event's key value and Shift state match `binding`. */
export function matchesBinding(binding: KeyBinding, event: KeyPress): boolean {
  if (!binding.keys.includes(keyOf(event))) return false;
  if (binding.shift === 'up') return !event.shiftKey;
  if (binding.shift === 'down') return event.shiftKey;
  return true;
}
