import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../testing/fakeShell';
import { RELOAD_DELAY_MS, useFileChangedReload } from './useFileChangedReload';

let shell: FakeShell;

function Probe({ path, reload }: { path: string | null; reload: () => void }) {
  useFileChangedReload(path, reload);
  return null;
}

// Lets the listening request answer.
const settle = () => act(async () => {});

beforeEach(() => {
  vi.useFakeTimers();
  shell = installFakeShell();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__TOVRIN_INTERNALS__;
});

describe('reloading after changes', () => {
  it('five events within 400 ms reload once, 500 ms after the fifth, with the latest callback', async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const view = render(<Probe path="/w/a.md" reload={first} />);
    await settle();
    for (let i = 0; i < 5; i++) {
      if (i > 0) act(() => vi.advanceTimersByTime(100));
      act(() => shell.emit('file-changed', ['/w/other.md']));
    }
    view.rerender(<Probe path="/w/a.md" reload={latest} />);
    act(() => vi.advanceTimersByTime(RELOAD_DELAY_MS - 1));
    expect(latest).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect([first.mock.calls.length, latest.mock.calls.length]).toEqual([0, 1]);
    expect(shell.listeners('file-changed')).toBe(1);
  });

  it('switching tabs cancels the pending reload; with no document nothing is listened for', async () => {
    const reload = vi.fn();
    const view = render(<Probe path="/w/a.md" reload={reload} />);
    await settle();
    act(() => shell.emit('file-changed', []));
    act(() => vi.advanceTimersByTime(300));
    view.rerender(<Probe path="/w/b.md" reload={reload} />);
    await settle();
    act(() => vi.advanceTimersByTime(RELOAD_DELAY_MS));
    expect(reload).not.toHaveBeenCalled();
    expect(shell.listeners('file-changed')).toBe(1);
    view.rerender(<Probe path={null} reload={reload} />);
    await settle();
    expect(shell.listeners('file-changed')).toBe(0);
  });
});
