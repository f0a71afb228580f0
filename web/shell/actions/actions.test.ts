import { afterEach, describe, expect, it, vi } from 'vitest';
import { KEY_BINDINGS } from '../../base/keys';
import type { AppController } from '../controller';
import { ACTIONS, actionForKey, registerShortcuts } from './index';

/** A controller with only what the actions touch, the active path given. */
function fakeApp(activePath: string | null) {
  return {
    store: { get: () => ({ activePath }) },
    openFileDialog: vi.fn(async () => {}),
    openFolderDialog: vi.fn(async () => {}),
    showGoToLine: vi.fn(),
    showSearch: vi.fn(),
  };
}

let stop: (() => void) | undefined;
afterEach(() => {
  stop?.();
  stop = undefined;
});

function press(init: KeyboardEventInit): boolean {
  const event = new KeyboardEvent('keydown', { cancelable: true, bubbles: true, ...init });
  window.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('the key handler', () => {
  it.each([
    // keys, active path, prevented, the call made (if any)
    [{ key: 'o', ctrlKey: true }, null, true, 'openFileDialog'],
    [{ key: 'O', metaKey: true }, null, true, 'openFileDialog'],
    [{ key: 'O', ctrlKey: true, shiftKey: true }, null, true, 'openFolderDialog'],
    [{ key: 'o', metaKey: true, shiftKey: true }, null, true, 'openFolderDialog'],
    [{ key: 'p', ctrlKey: true }, '/w/a.md', true, null],
    [{ key: 'F', metaKey: true, shiftKey: true }, '/w/a.md', true, 'showSearch'],
    [{ key: 'f', ctrlKey: true }, '/w/x.py', true, 'showSearch'],
    [{ key: 'f', ctrlKey: true }, '/w/a.png', true, null],
    [{ key: 'f', ctrlKey: true }, null, true, null],
    [{ key: 'l', ctrlKey: true }, '/w/x.py', true, 'showGoToLine'],
    [{ key: 'l', ctrlKey: true }, '/w/a.md', true, null],
    [{ key: 'o' }, null, false, null],
    [{ key: 'o', altKey: true, shiftKey: true }, null, false, null],
    [{ key: 'k', ctrlKey: true }, '/w/x.py', false, null],
  ] as const)('%j on %s: default cancelled %s, calls %s', (init, activePath, prevented, call) => {
    const app = fakeApp(activePath);
    stop = registerShortcuts(app as unknown as AppController);
    expect(press(init)).toBe(prevented);
    const calls = Object.entries(app)
      .filter(([, value]) => vi.isMockFunction(value) && value.mock.calls.length > 0)
      .map(([name]) => name);
    expect(calls).toEqual(call === null ? [] : [call]);
  });

  it('leaves Control+F inside the editor to the editor', () => {
    const app = fakeApp('/w/a.md');
    stop = registerShortcuts(app as unknown as AppController);
    const editor = document.createElement('div');
    editor.className = 'cm-editor';
    const content = document.createElement('textarea');
    editor.append(content);
    document.body.append(editor);
    content.focus();
    press({ key: 'f', ctrlKey: true });
    editor.remove();
    expect(app.showSearch).not.toHaveBeenCalled();
  });

  it('stops answering once removed', () => {
    const app = fakeApp(null);
    registerShortcuts(app as unknown as AppController)();
    expect(press({ key: 'o', ctrlKey: true })).toBe(false);
    expect(app.openFileDialog).not.toHaveBeenCalled();
  });

  it('takes the first action whose binding matches', () => {
    const first = { name: 'first', shortcut: KEY_BINDINGS.goToLine, perform: () => {} };
    const second = { name: 'second', shortcut: KEY_BINDINGS.goToLine, perform: () => {} };
    expect(actionForKey({ key: 'L', shiftKey: true, metaKey: true, ctrlKey: false }, [first, second])?.name).toBe('first');
  });
});

describe('the action records', () => {
  it('have unique names and no two bindings that match the same key press', () => {
    expect(new Set(ACTIONS.map((action) => action.name)).size).toBe(ACTIONS.length);
    for (const action of ACTIONS) {
      for (const key of action.shortcut?.keys ?? []) {
        for (const shiftKey of [false, true]) {
          const event = { key, shiftKey, metaKey: true, ctrlKey: false };
          const matching = ACTIONS.filter((other) => actionForKey(event, [other]) !== undefined);
          expect(matching.length).toBeLessThanOrEqual(1);
        }
      }
    }
  });
});
