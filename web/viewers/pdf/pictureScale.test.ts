import { describe, expect, it } from 'vitest';
import { MAX_CANVAS_PIXELS } from './bounds';
import { isShrinkable, PICTURE_KIND, shrinkFactor, shrinkPicture } from './pictureScale';

describe('shrinkFactor', () => {
  it.each([
    { name: 'a picture under a canvas keeps its size', width: 4000, height: 4000, expected: 1 },
    { name: 'a picture of exactly a canvas keeps its size', width: 4096, height: 4096, expected: 1 },
    { name: 'one a row over is halved', width: 4096, height: 4097, expected: 2 },
    { name: 'an A3 page scanned at 600 dpi is taken a third', width: 7016, height: 9921, expected: 3 },
    { name: 'a strip whose rounded-up edge would pass the bound goes one further', width: 16_777_218, height: 3, expected: 3 },
  ])('$name', ({ width, height, expected }) => {
    const factor = shrinkFactor(width, height, MAX_CANVAS_PIXELS);
    expect(factor).toBe(expected);
    expect(Math.ceil(width / factor) * Math.ceil(height / factor)).toBeLessThanOrEqual(MAX_CANVAS_PIXELS);
  });
});

describe('shrinkPicture', () => {
  it.each([
    {
      name: 'RGB averages each block, the edge blocks over what they have',
      picture: { width: 3, height: 2, kind: PICTURE_KIND.rgb, data: Uint8ClampedArray.from([0, 0, 0, 100, 100, 100, 9, 9, 9, 200, 200, 200, 100, 100, 100, 3, 3, 3]) },
      expected: { width: 2, height: 1, kind: PICTURE_KIND.rgb, data: [100, 100, 100, 6, 6, 6] },
    },
    {
      name: 'RGBA keeps its alpha channel',
      picture: { width: 2, height: 2, kind: PICTURE_KIND.rgba, data: Uint8ClampedArray.from([255, 0, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255]) },
      expected: { width: 1, height: 1, kind: PICTURE_KIND.rgba, data: [255, 0, 0, 191] },
    },
    {
      // Rows of one bit a pixel are whole bytes: 10 pixels take 2 bytes a row.
      name: 'one bit a pixel becomes grey RGB, 1 as white',
      picture: { width: 10, height: 2, kind: PICTURE_KIND.gray1, data: Uint8Array.from([0b11110000, 0b11000000, 0b11110000, 0b00000000]) },
      expected: { width: 5, height: 1, kind: PICTURE_KIND.rgb, data: [255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 128, 128, 128] },
    },
  ])('$name', ({ picture, expected }) => {
    const shrunk = shrinkPicture({ ...picture, interpolate: true }, 2);
    expect({ width: shrunk.width, height: shrunk.height, kind: shrunk.kind, data: [...shrunk.data] }).toEqual(expected);
    expect(shrunk.interpolate).toBe(true);
  });

  it('leaves a picture of factor 1 as it is', () => {
    const picture = { width: 1, height: 1, kind: PICTURE_KIND.rgb, data: new Uint8ClampedArray(3) };
    expect(shrinkPicture(picture, 1)).toBe(picture);
  });

  it.each([
    { picture: { width: 1, height: 1, kind: 2, data: new Uint8ClampedArray(3) }, expected: true },
    { picture: { width: 1, height: 1, kind: 2, bitmap: {} }, expected: false },
    { picture: { width: 1, height: 1, kind: 9, data: new Uint8ClampedArray(3) }, expected: false },
    { picture: null, expected: false },
  ])('takes $picture as a picture it can shrink: $expected', ({ picture, expected }) => {
    expect(isShrinkable(picture)).toBe(expected);
  });
});
