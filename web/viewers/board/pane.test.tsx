import { act, cleanup, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderInLang } from '../../base/testLang';
import type { ViewerProps } from '../../view/types';
import { Viewer } from '../../view/Viewer';
import { fakeCanvasInEachTest } from '../scap/testCanvas';

vi.mock('../../view/renderClient', () => ({ renderInWorker: () => new Promise(() => {}) }));

fakeCanvasInEachTest();
afterEach(cleanup);

const BOARD = '<ScappleDocument><Note ID="1" Position="0,0"><String>a</String></Note></ScappleDocument>';

async function mountBoard(mode: 'drawio' | 'scap', imageZoom = 1) {
  const p: ViewerProps = {
    content: mode === 'scap' ? BOARD : '<mxfile/>',
    fileDir: '/p',
    filePath: `/p/board.${mode}`,
    theme: 'light',
    zoom: 1,
    imageZoom,
    hasFile: true,
    mode,
    initialScrollTop: 0,
    gotoLine: null,
    onScrollSave: vi.fn(),
    onOutlineChange: vi.fn(),
    onOpenRelativeFile: vi.fn(),
    onZoomTo: vi.fn(),
  };
  const view = renderInLang('en', <Viewer {...p} />);
  const pane = await waitFor(() => {
    const found = view.container.querySelector<HTMLElement>('.viewer-scroll');
    if (!found?.querySelector(`.${mode}-content`)) throw new Error('not shown yet');
    return found;
  });
  // The board's view comes from its own chunk, after the first render: the
  // content can be seen before the effects that listen on the pane have run.
  await act(async () => undefined);
  const captured = new Set<number>();
  pane.setPointerCapture = (id) => captured.add(id);
  pane.releasePointerCapture = (id) => captured.delete(id);
  pane.hasPointerCapture = (id) => captured.has(id);
  return { p, view, pane, captured };
}

function pointer(type: string, init: PointerEventInit) {
  return new PointerEvent(type, { bubbles: true, cancelable: true, pointerId: 1, button: 0, ...init });
}

describe.each(['drawio', 'scap'] as const)('the %s board pane', (mode) => {
  it.each([
    { name: 'a wheel step up zooms in', zoom: 2, deltaY: -100, expected: 2 * Math.exp(0.2) },
    { name: 'a wheel step down at 1 stays at 1', zoom: 1, deltaY: 100, expected: 1 },
    { name: 'a wheel step up near 10 stops at 10', zoom: 9.5, deltaY: -100, expected: 10 },
  ])('$name, instead of scrolling', async ({ zoom, deltaY, expected }) => {
    const { p, pane } = await mountBoard(mode, zoom);
    const wheel = new WheelEvent('wheel', { deltaY, bubbles: true, cancelable: true });
    pane.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(true);
    expect(vi.mocked(p.onZoomTo).mock.calls[0][0]).toBeCloseTo(expected, 10);
  });

  it('goes on from its own last step until the new zoom comes back', async () => {
    const { p, pane } = await mountBoard(mode, 1);
    for (let i = 0; i < 3; i++) pane.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true }));
    expect(vi.mocked(p.onZoomTo).mock.calls.map(([zoom]) => zoom)).toEqual([Math.exp(0.2), Math.exp(0.4), Math.exp(0.6)].map((z) => expect.closeTo(z, 10)));
  });

  it('leaves a wheel with the control key to the view host', async () => {
    const { p, pane } = await mountBoard(mode, 2);
    vi.stubGlobal('requestAnimationFrame', () => 1);
    pane.dispatchEvent(new WheelEvent('wheel', { deltaY: 100, ctrlKey: true, bubbles: true, cancelable: true }));
    vi.unstubAllGlobals();
    expect(p.onZoomTo).not.toHaveBeenCalled();
  });

  it.each(['pointerup', 'pointercancel'])('pans with a primary-button drag that %s ends', async (ending) => {
    const { pane, captured } = await mountBoard(mode);
    pane.scrollLeft = 300;
    pane.scrollTop = 200;
    pane.dispatchEvent(pointer('pointerdown', { clientX: 50, clientY: 60 }));
    expect(pane.classList.contains('scap-dragging')).toBe(true);
    expect([...captured]).toEqual([1]);
    pane.dispatchEvent(pointer('pointermove', { clientX: 20, clientY: 10 }));
    expect([pane.scrollLeft, pane.scrollTop]).toEqual([330, 250]);
    pane.dispatchEvent(pointer('pointermove', { pointerId: 2, clientX: 0, clientY: 0 }));
    expect([pane.scrollLeft, pane.scrollTop]).toEqual([330, 250]);
    pane.dispatchEvent(pointer(ending, { clientX: 20, clientY: 10 }));
    expect(pane.classList.contains('scap-dragging')).toBe(false);
    expect(captured.size).toBe(0);
    pane.dispatchEvent(pointer('pointermove', { clientX: 0, clientY: 0 }));
    expect([pane.scrollLeft, pane.scrollTop]).toEqual([330, 250]);
  });

  it.each([
    ['with another button', (pane: HTMLElement) => pane.dispatchEvent(pointer('pointerdown', { button: 2, clientX: 50, clientY: 60 }))],
    [
      'from a press on a button of the board',
      (pane: HTMLElement) => {
        const button = document.createElement('button');
        (pane.querySelector('.viewer-content') as HTMLElement).appendChild(button);
        expect(pane.contains(button)).toBe(true);
        button.dispatchEvent(pointer('pointerdown', { clientX: 50, clientY: 60 }));
      },
    ],
  ])('does not drag %s', async (_name, press) => {
    const { pane, captured } = await mountBoard(mode);
    press(pane);
    expect(pane.classList.contains('scap-dragging')).toBe(false);
    expect(captured.size).toBe(0);
    pane.dispatchEvent(pointer('pointermove', { clientX: 0, clientY: 0 }));
    expect([pane.scrollLeft, pane.scrollTop]).toEqual([0, 0]);
  });

  it('forgets a drag when the view goes away', async () => {
    const { view, pane } = await mountBoard(mode);
    pane.dispatchEvent(pointer('pointerdown', { clientX: 50, clientY: 60 }));
    view.unmount();
    expect(pane.classList.contains('scap-dragging')).toBe(false);
  });
});
