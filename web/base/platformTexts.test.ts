import { describe, expect, it } from 'vitest';
import { desktopOf } from './platformTexts';

describe('the desktop the texts name', () => {
  it.each([
    ['MacIntel', 'mac'],
    ['Linux x86_64', 'other'],
    ['', 'other'],
  ])('%j is %s', (platform, want) => {
    expect(desktopOf(platform)).toBe(want);
  });
});
