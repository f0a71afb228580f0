import { describe, expect, it } from 'vitest';
import { lineNumberDigits, MAX_CODE_LINES } from './codeLines';

const lines = (count: number) => 'x\n'.repeat(count - 1) + 'x';

describe('lineNumberDigits', () => {
  it.each([
    ['an empty text is one line', '', 1],
    ['nine lines', lines(9), 1],
    ['ten lines', lines(10), 2],
    ['a text ending in a line feed has a last, empty line', 'a\nb\n', 1],
    ['99,999 lines', lines(99_999), 5],
    ['exactly the lines shown', lines(MAX_CODE_LINES), 6],
    ['lines beyond those shown are not numbered', lines(MAX_CODE_LINES) + '\n'.repeat(2_000_000), 6],
    ['a carriage return alone ends no line', 'a\rb\rc', 1],
  ])('%s: %i digits', (_name, text, digits) => {
    expect(lineNumberDigits(text)).toBe(digits);
  });
});
