import { describe, expect, it } from 'vitest';
import { shownName, shownNamePieces, shownPath, visibleControls } from './shownNames';

const FSI = '\u2068';
const PDI = '\u2069';

describe('shownName', () => {
  it.each([
    { name: 'notes.md', shown: 'notes.md', why: 'an ordinary name shows as it is' },
    { name: '笔记 2024.md', shown: '笔记 2024.md', why: 'Chinese and digits need nothing' },
    { name: 'a\udcff.md', shown: 'a\udcff.md', why: "a byte that is not UTF-8 keeps the native side's escape" },
    { name: 'evil\u202Egpj.md', shown: 'evil[U+202E]gpj.md', why: 'a right-to-left override shows as a mark' },
    { name: 'x\u202Ay\u202By\u202Cz\u202D.md', shown: 'x[U+202A]y[U+202B]y[U+202C]z[U+202D].md', why: 'embeddings, their pop and the left-to-right override' },
    { name: '\u2066a\u2067b\u2068c\u2069.txt', shown: '[U+2066]a[U+2067]b[U+2068]c[U+2069].txt', why: 'isolates the name brings are shown, never obeyed' },
    { name: 'a\u200Eb\u200Fc\u061C.md', shown: 'a[U+200E]b[U+200F]c[U+061C].md', why: 'the implicit marks are shown too' },
    { name: 'שלום.md', shown: FSI + 'שלום.md' + PDI, why: 'a Hebrew name is set apart' },
    { name: 'تقرير 2.docx', shown: FSI + 'تقرير 2.docx' + PDI, why: 'an Arabic name is set apart' },
    { name: 'abc\u200Fשלום\u202E.md', shown: FSI + 'abc[U+200F]שלום[U+202E].md' + PDI, why: 'controls in a right-to-left name are shown and the name set apart' },
    { name: '', shown: '', why: 'an empty name stays empty' },
  ])('$why: $name', ({ name, shown }) => {
    expect(shownName(name)).toBe(shown);
  });

  it('leaves no direction control of the name itself in what it shows', () => {
    const controls = [0x061c, 0x200e, 0x200f, 0x202a, 0x202b, 0x202c, 0x202d, 0x202e, 0x2066, 0x2067, 0x2068, 0x2069];
    const name = controls.map((c) => 'a' + String.fromCodePoint(c)).join('') + 'א';
    const shown = shownName(name);
    // Only the pair that sets the name apart remains, at its two ends.
    expect(shown.slice(1, -1)).not.toMatch(/\p{Bidi_Control}/u);
    expect([shown[0], shown[shown.length - 1]]).toEqual([FSI, PDI]);
  });
});

describe('shownPath', () => {
  it.each([
    ['/home/me/notes.md', '/home/me/notes.md'],
    ['/home/me/evil\u202Egpj.md', '/home/me/evil[U+202E]gpj.md'],
    ['/docs/שלום/a.md', '/docs/' + FSI + 'שלום' + PDI + '/a.md'],
    ['/', '/'],
  ])('%j shows as %j', (path, shown) => {
    expect(shownPath(path)).toBe(shown);
  });
});

describe('shownNamePieces', () => {
  it.each([
    { name: 'readme.md', cuts: [0, 3], pieces: ['', 'rea', 'dme.md'] },
    { name: 'ev\u202Eil.md', cuts: [3, 5], pieces: ['ev[U+202E]', 'il', '.md'] },
    { name: 'ev\u202Eil.md', cuts: [2, 4], pieces: ['ev', '[U+202E]i', 'l.md'] },
    { name: 'שלום.md', cuts: [4, 7], pieces: [FSI + 'שלום', '.md', PDI] },
    { name: 'plain', cuts: [], pieces: ['plain'] },
  ])('$name cut at $cuts', ({ name, cuts, pieces }) => {
    const shown = shownNamePieces(name, cuts);
    expect(shown).toEqual(pieces);
    expect(shown.join('')).toBe(shownName(name));
  });
});

describe('visibleControls', () => {
  it('marks every control and nothing else', () => {
    expect(visibleControls('\u202Ea\u00A0b\u200Bc')).toBe('[U+202E]a\u00A0b\u200Bc');
  });
});
