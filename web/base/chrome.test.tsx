import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText, hasTextSelection, usePopupPosition, type Point } from './chrome';
import type { ShellInternals } from './platform';

type Outcome = 'ok' | 'reject' | 'absent';

let shellCalls: Array<{ cmd: string; args: unknown }>;

function installShell(outcome: Outcome) {
  shellCalls = [];
  if (outcome === 'absent') {
    delete window.__TOVRIN_INTERNALS__;
    return;
  }
  const shell: ShellInternals = {
    invoke: (cmd, args = {}) => {
      shellCalls.push({ cmd, args });
      return outcome === 'ok' ? Promise.resolve(null) : Promise.reject({ code: 'clipboardFailed' });
    },
    transformCallback: vi.fn(() => 1),
    unregisterCallback: vi.fn(),
    localFileBase: '',
    windowLabel: 'main',
  };
  window.__TOVRIN_INTERNALS__ = shell;
}

function installWebClipboard(outcome: Outcome) {
  const writeText = vi.fn((_text: string) => (outcome === 'ok' ? Promise.resolve() : Promise.reject(new Error('denied'))));
  Object.defineProperty(navigator, 'clipboard', {
    value: outcome === 'absent' ? undefined : { writeText },
    configurable: true,
  });
  return writeText;
}

type CopyCommand = 'ok' | 'refused' | 'throws' | 'absent';

// What the copy command saw: the field it copied from, as it was at that moment.
let fieldsSeen: Array<{ value: string; selected: string; position: string; opacity: string; attached: boolean }>;

function installCopyCommand(outcome: CopyCommand) {
  fieldsSeen = [];
  const command = vi.fn((name: string) => {
    const field = document.activeElement as HTMLTextAreaElement;
    fieldsSeen.push({
      value: field.value,
      selected: field.value.slice(field.selectionStart, field.selectionEnd),
      position: field.style.position,
      opacity: field.style.opacity,
      attached: document.body.contains(field),
    });
    if (outcome === 'throws') throw new Error('not allowed');
    return name === 'copy' && outcome === 'ok';
  });
  Object.defineProperty(document, 'execCommand', {
    value: outcome === 'absent' ? undefined : command,
    configurable: true,
  });
  return command;
}

afterEach(() => {
  cleanup();
  delete window.__TOVRIN_INTERNALS__;
  Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
  Object.defineProperty(document, 'execCommand', { value: undefined, configurable: true });
  window.getSelection()?.removeAllRanges();
  document.body.innerHTML = '';
});

describe('copyText', () => {
  it.each<[string, Outcome, Outcome, CopyCommand, boolean, 'shell' | 'web' | 'field' | 'none']>([
    ['the shell writes it', 'ok', 'ok', 'ok', true, 'shell'],
    ['the shell refuses, the web clipboard writes it', 'reject', 'ok', 'ok', true, 'web'],
    ['no shell at all, the web clipboard writes it', 'absent', 'ok', 'ok', true, 'web'],
    ['both clipboards refuse, the copy command works', 'reject', 'reject', 'ok', true, 'field'],
    ['no web clipboard, the copy command works', 'reject', 'absent', 'ok', true, 'field'],
    ['every way refuses', 'reject', 'reject', 'refused', false, 'field'],
    ['the copy command throws', 'reject', 'reject', 'throws', false, 'field'],
    ['there is no copy command', 'absent', 'absent', 'absent', false, 'none'],
  ])('%s', async (_name, shell, web, command, expected, usedLast) => {
    installShell(shell);
    const writeText = installWebClipboard(web);
    const execCommand = installCopyCommand(command);

    await expect(copyText('第一行\nline two')).resolves.toBe(expected);

    if (shell !== 'absent') {
      expect(shellCalls).toEqual([{ cmd: 'clipboard.write_text', args: { text: '第一行\nline two' } }]);
    }
    expect(writeText).toHaveBeenCalledTimes(usedLast === 'shell' || web === 'absent' ? 0 : 1);
    expect(execCommand).toHaveBeenCalledTimes(usedLast === 'field' ? 1 : 0);
    if (usedLast === 'field') {
      expect(execCommand).toHaveBeenCalledWith('copy');
      expect(fieldsSeen).toEqual([
        { value: '第一行\nline two', selected: '第一行\nline two', position: 'fixed', opacity: '0', attached: true },
      ]);
    }
    // The hidden field never outlives the copy.
    expect(document.querySelector('textarea')).toBeNull();
  });

  it('gives the page its selection and focus back after copying through the hidden field', async () => {
    installShell('reject');
    installWebClipboard('absent');
    installCopyCommand('ok');
    document.body.innerHTML = '<p id="p">selected words</p><button id="item">copy</button>';
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('p')!);
    window.getSelection()!.addRange(range);
    await expect(copyText('other text')).resolves.toBe(true);
    expect(window.getSelection()!.toString()).toBe('selected words');

    window.getSelection()!.removeAllRanges();
    const item = document.getElementById('item') as HTMLButtonElement;
    item.focus();
    await expect(copyText('other text')).resolves.toBe(true);
    expect(document.activeElement).toBe(item);
  });
});

describe('hasTextSelection', () => {
  it.each<[string, (root: HTMLElement) => Range | null, boolean]>([
    ['no selection', () => null, false],
    [
      'a collapsed caret',
      (root) => {
        const range = document.createRange();
        range.setStart(root.firstChild!, 2);
        return range;
      },
      false,
    ],
    [
      'a range over text',
      (root) => {
        const range = document.createRange();
        range.selectNodeContents(root);
        return range;
      },
      true,
    ],
    [
      'a range that holds no text',
      (root) => {
        const range = document.createRange();
        range.setStart(root, 1);
        range.setEnd(root, 2);
        return range;
      },
      false,
    ],
  ])('%s → %s', (_name, makeRange, expected) => {
    document.body.innerHTML = '<div id="root">some text<span></span></div>';
    const range = makeRange(document.getElementById('root')!);
    if (range) window.getSelection()!.addRange(range);
    expect(hasTextSelection()).toBe(expected);
  });
});

describe('usePopupPosition', () => {
  let api: ReturnType<typeof usePopupPosition<HTMLDivElement>>;

  function Popup({ size, draw = true }: { size: { width: number; height: number }; draw?: boolean }) {
    api = usePopupPosition<HTMLDivElement>();
    if (!api.open || !draw) return null;
    return (
      <div
        data-testid="popup"
        ref={(element) => {
          if (element) element.getBoundingClientRect = () => ({ ...size, x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0 }) as DOMRect;
          (api.ref as { current: HTMLDivElement | null }).current = element;
        }}
        style={{ left: api.pos.x, top: api.pos.y }}
      />
    );
  }

  // The window is 1024 × 768; the popup 200 × 100, so its corner may go to 816, 660.
  it.each<[string, Point, Point]>([
    ['well inside', { x: 100, y: 120 }, { x: 100, y: 120 }],
    ['exactly 8 px inside both edges', { x: 816, y: 660 }, { x: 816, y: 660 }],
    ['past the right edge', { x: 900, y: 120 }, { x: 816, y: 120 }],
    ['past the bottom edge', { x: 100, y: 700 }, { x: 100, y: 660 }],
    ['past both edges', { x: 1020, y: 767 }, { x: 816, y: 660 }],
    ['left and top edges are not limited', { x: -30, y: -5 }, { x: -30, y: -5 }],
  ])('%s: %j is placed at %j', (_name, requested, expected) => {
    const { getByTestId } = render(<Popup size={{ width: 200, height: 100 }} />);
    expect(api.open).toBe(false);
    expect(api.pos).toEqual({ x: 0, y: 0 });

    act(() => api.openAt(requested));
    expect(api.open).toBe(true);
    expect(api.pos).toEqual(expected);
    expect(getByTestId('popup').style.left).toBe(`${expected.x}px`);

    act(() => api.close());
    expect(api.open).toBe(false);
    expect(api.pos).toEqual({ x: 0, y: 0 });
  });

  it('keeps a popup wider than the window 8 px inside the right edge, moving it left', () => {
    render(<Popup size={{ width: 1100, height: 50 }} />);
    act(() => api.openAt({ x: 10, y: 10 }));
    expect(api.pos).toEqual({ x: 1024 - 1100 - 8, y: 10 });
  });

  it('uses the requested point while there is no element to measure', () => {
    render(<Popup size={{ width: 200, height: 100 }} draw={false} />);
    act(() => api.openAt({ x: 1000, y: 760 }));
    expect(api.pos).toEqual({ x: 1000, y: 760 });
  });

  it('measures every opening afresh', () => {
    render(<Popup size={{ width: 200, height: 100 }} />);
    act(() => api.openAt({ x: 1000, y: 10 }));
    expect(api.pos).toEqual({ x: 816, y: 10 });
    act(() => api.openAt({ x: 50, y: 10 }));
    expect(api.pos).toEqual({ x: 50, y: 10 });
  });
});
