import { describe, expect, it } from 'vitest';
import { KEY_BINDINGS, KEY_TEXT, matchesBinding, type KeyBinding } from './keys';

describe('the key bindings', () => {
  it('name their keys as the interface shows them', () => {
    expect(KEY_TEXT).toEqual({
      openFile: '⌘O',
      openFolder: '⌘⇧O',
      quickOpen: '⌘P',
      contentSearch: '⌘F',
      goToLine: '⌘L',
      settings: '⌘,',
      closeTab: '⌘W',
      toggleMode: '⌘E',
      save: '⌘S',
      zoomIn: '⌘+',
      zoomOut: '⌘-',
      zoomReset: '⌘0',
      nextFile: '⌘]',
      previousFile: '⌘[',
      previousMatch: '⇧↵',
      nextMatch: '↵',
    });
  });

  const up: KeyBinding = { keys: ['o', 'O'], shift: 'up', display: '' };
  const down: KeyBinding = { ...up, shift: 'down' };
  const any: KeyBinding = { ...up, shift: 'any' };
  it.each([
    [up, 'o', false, true],
    [up, 'O', true, false],
    [down, 'O', true, true],
    [down, 'o', false, false],
    [any, 'o', true, true],
    [any, 'O', false, true],
    [any, 'p', false, false],
    [KEY_BINDINGS.zoomIn, '+', true, true],
    [KEY_BINDINGS.zoomIn, '=', false, true],
  ])('%j matches %s with Shift %s: %s', (binding, key, shiftKey, expected) => {
    expect(matchesBinding(binding, { key, shiftKey })).toBe(expected);
  });
});
