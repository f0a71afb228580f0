import { afterEach, describe, expect, it, vi } from 'vitest';
import { KEY_BINDINGS, matchesBinding, type KeyBinding } from './keys';
import { loadOn } from './testPlatform';

afterEach(() => {
  vi.restoreAllMocks();
  vi.resetModules();
});

describe('the key bindings', () => {
  it.each([
    [
      'MacIntel',
      {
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
        nextTab: '⌘⇧]',
        previousTab: '⌘⇧[',
        reopenTab: '⌘⇧T',
        previousMatch: '⇧↵',
        nextMatch: '↵',
      },
    ],
    [
      'Linux x86_64',
      {
        openFile: 'Ctrl+O',
        openFolder: 'Ctrl+Shift+O',
        quickOpen: 'Ctrl+P',
        contentSearch: 'Ctrl+F',
        goToLine: 'Ctrl+L',
        settings: 'Ctrl+,',
        closeTab: 'Ctrl+W',
        toggleMode: 'Ctrl+E',
        save: 'Ctrl+S',
        zoomIn: 'Ctrl++',
        zoomOut: 'Ctrl+-',
        zoomReset: 'Ctrl+0',
        nextFile: 'Ctrl+]',
        previousFile: 'Ctrl+[',
        nextTab: 'Ctrl+Shift+]',
        previousTab: 'Ctrl+Shift+[',
        reopenTab: 'Ctrl+Shift+T',
        previousMatch: 'Shift+Enter',
        nextMatch: '↵',
      },
    ],
  ])('are named as the desktop of %j names them', async (platform, texts) => {
    const { KEY_TEXT } = await loadOn(platform, () => import('./keys'));
    expect(KEY_TEXT).toEqual(texts);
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

  // Linux keyboards report "}" and "{" for the bracket keys with Shift held.
  it.each([
    ['"}" on BracketRight with Shift', { key: '}', code: 'BracketRight', shiftKey: true }, 'nextTab'],
    ['"{" on BracketLeft with Shift', { key: '{', code: 'BracketLeft', shiftKey: true }, 'previousTab'],
    ['"]" with Shift and no code', { key: ']', shiftKey: true }, 'nextTab'],
    ['"]" without Shift', { key: ']', code: 'BracketRight', shiftKey: false }, 'nextFile'],
    ['"[" without Shift', { key: '[', code: 'BracketLeft', shiftKey: false }, 'previousFile'],
    ['"}" with Shift and no bracket code', { key: '}', shiftKey: true }, null],
    ['"{" with Shift on another key', { key: '{', code: 'Quote', shiftKey: true }, null],
    ['another character on BracketRight without Shift', { key: 'ü', code: 'BracketRight', shiftKey: false }, null],
  ])('%s matches %s', (_case, event, want) => {
    const names = (['nextFile', 'previousFile', 'nextTab', 'previousTab'] as const).filter((name) =>
      matchesBinding(KEY_BINDINGS[name], event),
    );
    expect(names).toEqual(want === null ? [] : [want]);
  });
});
