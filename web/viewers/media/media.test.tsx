import { act, cleanup, fireEvent, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { renderInLang } from '../../base/testLang';
import type { ViewerProps } from '../../view/types';
import { Viewer } from '../../view/Viewer';
import { pictureWidth } from '../picture/size';
import { keptScroll, mediaUrl } from './pane';

const BASE = 'http://127.0.0.1:1/k/';

/** What the local-file service answers when asked why a picture failed: by default, that the file is missing. */
let serviceAnswer: () => Response;

beforeEach(() => {
  window.__TOVRIN_INTERNALS__ = { localFileBase: BASE } as typeof window.__TOVRIN_INTERNALS__;
  serviceAnswer = () => new Response(null, { status: 404 });
  vi.stubGlobal('fetch', vi.fn(async () => serviceAnswer()));
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.__TOVRIN_INTERNALS__;
});

describe('pictureWidth', () => {
  it.each([
    { name: 'a large picture fits the pane', natural: { width: 4000, height: 3000 }, zoom: 1, expected: 800 },
    { name: 'a fitted picture is then zoomed', natural: { width: 4000, height: 3000 }, zoom: 2.5, expected: 2000 },
    { name: 'a small picture is never enlarged to fit', natural: { width: 200, height: 100 }, zoom: 1, expected: 200 },
    { name: 'a picture without a width fills the pane', natural: { width: 0, height: 0 }, zoom: 1, expected: '100%' },
    { name: 'a picture not loaded yet has no width', natural: null, zoom: 1, expected: undefined },
  ])('$name', ({ natural, zoom, expected }) => {
    expect(pictureWidth(natural, { width: 1000, height: 600 }, zoom)).toBe(expected);
  });

  it('keeps the natural width while the pane is not measured', () => {
    expect(pictureWidth({ width: 4000, height: 3000 }, { width: 0, height: 0 }, 2)).toBe(4000);
  });
});

describe('keptScroll', () => {
  it.each([
    {
      name: 'a zoom that doubles the width and triples the height scales the offsets alike',
      previous: { width: 1000, height: 600 },
      next: { width: 2000, height: 1800 },
      expected: { left: 200, top: 150 },
    },
    { name: 'an unchanged scroll size leaves the offsets', previous: { width: 1000, height: 600 }, next: { width: 1000, height: 600 }, expected: { left: 100, top: 50 } },
    { name: 'the first measure leaves the offsets', previous: null, next: { width: 2000, height: 1200 }, expected: { left: 100, top: 50 } },
  ])('$name', ({ previous, next, expected }) => {
    expect(keptScroll({ left: 100, top: 50 }, previous, next)).toEqual(expected);
  });
});

describe('mediaUrl', () => {
  it.each([
    { version: undefined, expected: BASE + '%2Fp%2Fa%20b.png' },
    { version: 0, expected: BASE + '%2Fp%2Fa%20b.png' },
    { version: 3, expected: BASE + '%2Fp%2Fa%20b.png?v=3' },
  ])('gives version $version the address $expected', ({ version, expected }) => {
    expect(mediaUrl('/p/a b.png', version)).toBe(expected);
  });
});

function props(overrides: Partial<ViewerProps>): ViewerProps {
  return {
    content: '',
    fileDir: '/p',
    theme: 'light',
    zoom: 1,
    hasFile: true,
    mode: 'image',
    initialScrollTop: 0,
    gotoLine: null,
    onScrollSave: vi.fn(),
    onOutlineChange: vi.fn(),
    onOpenRelativeFile: vi.fn(),
    onZoomTo: vi.fn(),
    ...overrides,
  };
}

async function mount(overrides: Partial<ViewerProps>, selector: string) {
  const p = props(overrides);
  const view = renderInLang('en', <Viewer {...p} />);
  const element = await waitFor(() => {
    const found = view.container.querySelector<HTMLElement>(selector);
    if (!found) throw new Error('not shown yet: ' + selector);
    return found;
  });
  return { p, view, element };
}

describe('the media views', () => {
  it.each([
    { path: '/p/Song.MP3', selector: '.viewer-audio .viewer-audio-card audio' },
    { path: '/p/Clip.MOV', selector: '.viewer-video video' },
    { path: '/p/photo.png', selector: '.viewer-image img' },
  ])('shows $path in its own player or picture view, from the local-file address', async ({ path, selector }) => {
    const { element } = await mount({ filePath: path, imageVersion: 2 }, selector);
    expect(element.getAttribute('src')).toBe(BASE + encodeURIComponent(path) + '?v=2');
  });

  // A plain wheel step over a picture zooms it by exp(-deltaY × 0.002), within
  // its bounds (a board's bounds are those of its own pane, board/pane.test.tsx).
  it.each([
    { name: 'a step down zooms out by exp(-0.2)', zoom: 1, deltaY: 100, expected: Math.exp(-0.2) },
    { name: 'a step up near the top stops at 3', zoom: 2.9, deltaY: -500, expected: 3 },
    { name: 'a step down near the bottom stops at 0.5', zoom: 0.6, deltaY: 500, expected: 0.5 },
  ])('zooms a picture on a wheel step: $name', async ({ zoom, deltaY, expected }) => {
    const { p } = await mount({ filePath: '/p/photo.png', imageZoom: zoom }, '.viewer-image img');
    fireEvent.wheel(document.querySelector('.viewer-image')!, { deltaY });
    expect(p.onZoomTo).toHaveBeenCalledTimes(1);
    expect(vi.mocked(p.onZoomTo).mock.calls[0][0]).toBeCloseTo(expected, 10);
  });

  it('names the audio file on its card', async () => {
    const { element } = await mount({ filePath: '/p/Song.MP3' }, '.viewer-audio-name');
    expect(element.textContent).toBe('Song.MP3');
    expect(element.title).toBe('Song.MP3');
  });

  it('shows the name and the failure in place of a picture that cannot load, and keeps the pane zoomable', async () => {
    const { p, element } = await mount({ filePath: '/p/broken.png' }, '.viewer-image img');
    fireEvent.error(element);
    const pane = document.querySelector('.viewer-image')!;
    await waitFor(() => expect(pane.querySelector('img')).toBeNull());
    expect(pane.querySelector('.viewer-image-error-name')?.textContent).toBe('broken.png');
    expect(pane.querySelector('.viewer-image-error')?.textContent).toContain('Failed to load image');
    fireEvent.wheel(pane, { deltaY: 100 });
    expect(p.onZoomTo).toHaveBeenCalledTimes(1);
  });

  it.each([
    { path: '/p/broken.png', player: '.viewer-image img', failure: '.viewer-image-error', text: 'broken.pngFailed to load image' },
    { path: '/p/broken.mp4', player: '.viewer-video video', failure: '.viewer-video .viewer-media-error', text: 'broken.mp4Failed to load video' },
    { path: '/p/broken.mp3', player: '.viewer-audio audio', failure: '.viewer-audio-card', text: 'broken.mp3Failed to load audio' },
  ])('says why $path cannot be shown, and loads it again once the file changes', async ({ path, player, failure, text }) => {
    const { p, view, element } = await mount({ filePath: path, imageVersion: 0 }, player);
    fireEvent.error(element);
    await waitFor(() => expect(document.querySelector(player)).toBeNull());
    expect(document.querySelector(failure)?.textContent).toBe(text);
    // Shown again at the same version, it stays failed.
    view.rerender(<Viewer {...p} imageVersion={0} zoom={2} />);
    expect(document.querySelector(player)).toBeNull();
    view.rerender(<Viewer {...p} imageVersion={1} />);
    expect(document.querySelector(player)?.getAttribute('src')).toBe(BASE + encodeURIComponent(path) + '?v=1');
  });

  it.each<{ name: string; headers: Record<string, string>; text: string }>([
    {
      name: 'its pixels, with its size',
      headers: { 'X-Picture-Refused': 'pixels', 'X-Picture-Size': '20000x20000' },
      text: 'huge.pngPicture too large to show (20,000 × 20,000 pixels)',
    },
    { name: 'its entities', headers: { 'X-Picture-Refused': 'entities' }, text: 'huge.pngSVG picture not shown: its entities unfold too far' },
  ])('says a picture the local-file service refused was refused for $name, never that it failed to load', async ({ headers, text }) => {
    serviceAnswer = () => new Response(null, { status: 422, headers });
    const { element } = await mount({ filePath: '/p/huge.png' }, '.viewer-image img');
    fireEvent.error(element);
    // No failure card until the service has said why.
    expect(document.querySelector('.viewer-image-error')).toBeNull();
    await waitFor(() => expect(document.querySelector('.viewer-image-error')?.textContent).toBe(text));
    expect(fetch).toHaveBeenCalledWith(BASE + encodeURIComponent('/p/huge.png'), expect.objectContaining({ method: 'HEAD' }));
  });

  it('keeps room below a picture taller than its pane for the floating controls, and none below one that fits', async () => {
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1000);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    const { p, view, element } = await mount({ filePath: '/p/big.png', imageZoom: 1 }, '.viewer-image img');
    Object.defineProperty(element, 'naturalWidth', { value: 4000 });
    Object.defineProperty(element, 'naturalHeight', { value: 3000 });
    fireEvent.load(element);
    expect(element.className).toBe('');
    view.rerender(<Viewer {...p} imageZoom={1.5} />);
    expect(element.className).toBe('spills');
    vi.restoreAllMocks();
  });

  it('fits a loaded picture into its pane and then zooms it with the tab zoom', async () => {
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockReturnValue(1000);
    vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
    const { p, view, element } = await mount({ filePath: '/p/big.png', imageZoom: 1 }, '.viewer-image img');
    Object.defineProperty(element, 'naturalWidth', { value: 4000 });
    Object.defineProperty(element, 'naturalHeight', { value: 3000 });
    fireEvent.load(element);
    expect((element as HTMLImageElement).style.width).toBe('800px');
    view.rerender(<Viewer {...p} imageZoom={2.5} />);
    expect((element as HTMLImageElement).style.width).toBe('2000px');
    vi.restoreAllMocks();
  });

  it('zooms on a plain wheel step and leaves a pinch to the view host', async () => {
    const { p, element } = await mount({ filePath: '/p/photo.png', imageZoom: 2 }, '.viewer-image');
    const plain = new WheelEvent('wheel', { deltaY: 100, cancelable: true, bubbles: true });
    element.dispatchEvent(plain);
    expect(plain.defaultPrevented).toBe(true);
    expect(vi.mocked(p.onZoomTo).mock.calls[0][0]).toBeCloseTo(2 * Math.exp(-0.2), 10);
    const pinch = new WheelEvent('wheel', { deltaY: 100, ctrlKey: true, cancelable: true, bubbles: true });
    vi.stubGlobal('requestAnimationFrame', () => 1);
    element.dispatchEvent(pinch);
    vi.unstubAllGlobals();
    expect(p.onZoomTo).toHaveBeenCalledTimes(1);
  });

  it('pans the picture with a drag of the primary button, over the whole window', async () => {
    const { element: pane } = await mount({ filePath: '/p/photo.png' }, '.viewer-image');
    pane.scrollLeft = 300;
    pane.scrollTop = 200;
    const pressed = fireEvent.mouseDown(pane, { button: 0, clientX: 50, clientY: 60 });
    expect(pressed).toBe(false);
    expect(pane.className).toBe('viewer-image dragging');
    act(() => {
      window.dispatchEvent(new MouseEvent('mousemove', { clientX: 20, clientY: 10 }));
    });
    expect([pane.scrollLeft, pane.scrollTop]).toEqual([330, 250]);
    act(() => {
      window.dispatchEvent(new MouseEvent('mouseup'));
    });
    expect(pane.className).toBe('viewer-image');
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 0, clientY: 0 }));
    expect([pane.scrollLeft, pane.scrollTop]).toEqual([330, 250]);
  });
});
