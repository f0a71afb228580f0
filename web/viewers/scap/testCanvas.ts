// For tests: a canvas whose every character is half the font size wide, so
// that note widths and wraps can be worked out by hand.
import { afterEach, beforeEach, vi } from 'vitest';
import { resetNoteMeasure } from './svg';

export const HALF_EM = (text: string, size: number) => Array.from(text).length * (size / 2);

/** Replaces the page's canvas measuring until the returned spy is restored. */
export function fakeMeasuringCanvas() {
  const context = {
    font: '',
    measureText(text: string) {
      return { width: HALF_EM(text, parseFloat(context.font)) };
    },
  };
  resetNoteMeasure();
  return vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
}

/** Measures with the half-em canvas in every test of the calling file. */
export function fakeCanvasInEachTest(): void {
  let canvas: ReturnType<typeof fakeMeasuringCanvas>;
  beforeEach(() => {
    canvas = fakeMeasuringCanvas();
  });
  afterEach(() => canvas.mockRestore());
}
