import { afterEach, describe, expect, it } from 'vitest';
import { columnWidthAt, followPointer, rowHeightAt } from './resize';

describe('columnWidthAt', () => {
  it.each([
    // [column, start width, pointer moved by, width]
    ['sidebar', 230, 100, 330],
    ['sidebar', 230, 400, 500],
    ['sidebar', 230, -400, 160],
    ['sidebar', 230, 0.6, 231],
    ['outline', 220, -100, 320],
    ['outline', 220, -400, 380],
    ['outline', 220, 400, 160],
    ['outline', 220, 30, 190],
  ] as const)('%s from %i px moved %d px is %i px', (column, start, moved, width) => {
    expect(columnWidthAt(column, start, 500, 500 + moved)).toBe(width);
  });
});

describe('rowHeightAt', () => {
  it.each([
    // [start height, pointer moved by, column height, height]
    [220, -100, 800, 320],
    [220, -1000, 800, 560],
    [220, 1000, 800, 240],
    [220, 50, 600, 180],
    [300, 0, 600, 300],
    [300, -0.4, 1000, 300],
  ])('from %i px moved %d px in a %i px column is %i px', (start, moved, column, height) => {
    expect(rowHeightAt(start, 400, 400 + moved, column)).toBe(height);
  });
});

describe('followPointer', () => {
  afterEach(() => {
    document.body.className = '';
  });

  it.each(['pointerup', 'pointercancel'])('marks the drag until %s anywhere in the window', (end) => {
    const handle = document.createElement('div');
    const moves: number[] = [];
    followPointer(handle, 'panel-resizing', (event) => moves.push(event.clientX));
    expect(handle.classList.contains('active')).toBe(true);
    expect(document.body.classList.contains('panel-resizing')).toBe(true);
    window.dispatchEvent(new MouseEvent('pointermove', { clientX: 10 }));
    window.dispatchEvent(new MouseEvent(end));
    window.dispatchEvent(new MouseEvent('pointermove', { clientX: 20 }));
    expect(moves).toEqual([10]);
    expect(handle.classList.contains('active')).toBe(false);
    expect(document.body.classList.contains('panel-resizing')).toBe(false);
  });
});
