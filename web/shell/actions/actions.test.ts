import { afterEach, describe, expect, it, vi } from 'vitest';
import { KEY_BINDINGS } from '../../base/keys';
import type { AppController } from '../controller';
import { fakeApp } from '../../testing/fakeApp';
import { ACTIONS, actionForKey, registerShortcuts } from './index';


/** The calls the actions made on `app`, as [operation, ...arguments]. */
function callsOn(app: ReturnType<typeof fakeApp>): unknown[][] {
  return Object.entries(app).flatMap(([name, value]) =>
    vi.isMockFunction(value) ? value.mock.calls.map((args) => [name, ...args]) : [],
  );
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

  it.each([
    // keys, active path (and mode), default cancelled, the calls made
    [{ key: 's', ctrlKey: true }, '/w/a.md', true, [['saveActive']]],
    [{ key: 'S', metaKey: true, shiftKey: true }, null, true, [['saveActive']]],
    [{ key: 'e', ctrlKey: true }, '/w/a.md', true, [['setMode', 'edit']]],
    [{ key: 'E', ctrlKey: true, shiftKey: true }, '/w/a.md:edit', true, [['setMode', 'view']]],
    [{ key: 'e', ctrlKey: true }, null, true, []],
    // The go-to-line bar would move the view, which edit mode does not show.
    [{ key: 'l', ctrlKey: true }, '/w/x.py:edit', true, []],
    [{ key: ',', ctrlKey: true }, null, true, [['openSettings']]],
    [{ key: 'w', ctrlKey: true }, '/w/a.md', true, [['closeTab', '/w/a.md']]],
    [{ key: 'W', metaKey: true, shiftKey: true }, '/w/a.md', true, [['closeTab', '/w/a.md']]],
    [{ key: 'w', ctrlKey: true }, null, true, []],
    [{ key: 'T', ctrlKey: true, shiftKey: true }, null, true, [['reopenClosedTab']]],
    [{ key: 't', ctrlKey: true }, '/w/a.md', false, []],
    [{ key: ']', ctrlKey: true, shiftKey: true }, '/w/a.md', true, [['cycleTab', 1]]],
    [{ key: '[', metaKey: true, shiftKey: true }, '/w/a.md', true, [['cycleTab', -1]]],
    [{ key: '}', code: 'BracketRight', ctrlKey: true, shiftKey: true }, '/w/a.md', true, [['cycleTab', 1]]],
    [{ key: '{', code: 'BracketLeft', ctrlKey: true, shiftKey: true }, '/w/a.md', true, [['cycleTab', -1]]],
    [{ key: '}', ctrlKey: true, shiftKey: true }, '/w/a.md', false, []],
    [{ key: '=', ctrlKey: true }, '/w/p.png', true, [['zoomBy', 1.1]]],
    [{ key: '+', ctrlKey: true, shiftKey: true }, null, true, [['zoomBy', 1.1]]],
    [{ key: '-', ctrlKey: true }, '/w/a.md', true, [['zoomBy', 1 / 1.1]]],
    [{ key: '0', metaKey: true }, '/w/m.drawio', true, [['zoomTo', 1]]],
    [{ key: '0' }, '/w/a.md', false, []],
  ] as const)('%j on %s: default cancelled %s, calls %j', (init, active, prevented, calls) => {
    const [path, mode] = active === null ? [null, undefined] : (active.split(':') as [string, 'view' | 'edit' | undefined]);
    const app = fakeApp(path, mode);
    stop = registerShortcuts(app as unknown as AppController);
    expect(press(init)).toBe(prevented);
    expect(callsOn(app)).toEqual(calls);
  });

  it.each([
    // keys, files in the open folder, the calls made
    [{ key: 'p', ctrlKey: true }, 1, [['showQuickOpen']]],
    [{ key: 'P', metaKey: true, shiftKey: true }, 1, [['showQuickOpen']]],
    [{ key: 'p', ctrlKey: true }, 0, []],
    [{ key: ']', ctrlKey: true }, 1, [['stepFile', 1]]],
    [{ key: '[', metaKey: true }, 1, [['stepFile', -1]]],
    [{ key: ']', ctrlKey: true }, 0, [['stepFile', 1]]],
  ] as const)('%j with %i files in the folder cancels the default and calls %j', (init, count, calls) => {
    const app = fakeApp('/w/a.md', 'view', Array.from({ length: count }, () => ({})));
    stop = registerShortcuts(app as unknown as AppController);
    expect(press(init)).toBe(true);
    expect(callsOn(app)).toEqual(calls);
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

describe('Command+F by where the focus is', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  // The regions of the window that the key looks at, each with something to focus.
  function drawWindow(): void {
    document.body.innerHTML = `
      <div class="sidebar"><input class="tree-filter" value="notes"><button id="side">row</button></div>
      <div class="viewer-wrap"><div class="editor-wrap"><div id="editor" tabindex="0"></div></div>
        <button id="document">doc</button></div>
      <div class="outline-panel"><nav class="outline"><input class="tree-filter" value="intro">
        <div id="outline" tabindex="0">Intro</div></nav></div>`;
  }

  const selected = (input: HTMLInputElement) => [input.selectionStart, input.selectionEnd];

  it.each([
    // focused element, the focused element afterwards, the default cancelled, the calls made
    ['side', '.sidebar .tree-filter', true, []],
    ['outline', '.outline-panel .tree-filter', true, []],
    ['editor', '#editor', false, []],
    ['document', '#document', true, [['showSearch']]],
  ])('pressed in %s leaves the focus on %s, default cancelled %s, calls %j', (from, after, prevented, calls) => {
    drawWindow();
    const app = fakeApp('/w/a.md');
    stop = registerShortcuts(app as unknown as AppController);
    const start = document.getElementById(from)!;
    start.focus();
    const event = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, cancelable: true, bubbles: true });
    start.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(prevented);
    expect(document.activeElement).toBe(document.querySelector(after));
    if (document.activeElement instanceof HTMLInputElement) {
      expect(selected(document.activeElement)).toEqual([0, document.activeElement.value.length]);
    }
    expect(callsOn(app)).toEqual(calls);
  });

  it('inside the tree filter itself selects its text again', () => {
    drawWindow();
    stop = registerShortcuts(fakeApp(null) as unknown as AppController);
    const field = document.querySelector<HTMLInputElement>('.sidebar .tree-filter')!;
    field.focus();
    field.setSelectionRange(5, 5);
    expect(press({ key: 'F', metaKey: true, shiftKey: true })).toBe(true);
    expect([document.activeElement, ...selected(field)]).toEqual([field, 0, 5]);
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
