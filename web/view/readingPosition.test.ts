import { describe, expect, it } from 'vitest';
import { heightOfLine, lineAtHeight, looseText, markdownAnchors, sourceHeadings, type Anchor } from './readingPosition';

// A document whose line 1 is at 0 px, line 11 (a heading) at 400 px, and whose
// 30 lines end at 1000 px.
const ANCHORS: Anchor[] = [
  { line: 1, top: 0 },
  { line: 11, top: 400 },
  { line: 31, top: 1000 },
];

describe('the reading position', () => {
  it.each([
    { name: 'the top', y: 0, line: 1 },
    { name: 'half way to the heading', y: 200, line: 6 },
    { name: 'the heading', y: 400, line: 11 },
    { name: 'between the heading and the end', y: 700, line: 21 },
    { name: 'past the end', y: 5000, line: 31 },
    { name: 'above the top', y: -50, line: 1 },
  ])('at $name ($y px) is line $line', ({ y, line }) => {
    expect(lineAtHeight(ANCHORS, y)).toBeCloseTo(line);
  });

  it.each([
    { line: 1, y: 0 },
    { line: 6, y: 200 },
    { line: 11, y: 400 },
    { line: 21, y: 700 },
    { line: 40, y: 1000 },
  ])('line $line begins at $y px, and back', ({ line, y }) => {
    expect(heightOfLine(ANCHORS, line)).toBeCloseTo(y);
    if (line <= 31) expect(lineAtHeight(ANCHORS, heightOfLine(ANCHORS, line))).toBeCloseTo(line);
  });

  it('knows the line 1 at the top without anchors, and no height but 0', () => {
    expect(lineAtHeight([], 300)).toBe(1);
    expect(heightOfLine([], 30)).toBe(0);
  });
});

describe('the headings of Markdown text', () => {
  it('finds "#" headings and underlined ones, never inside fenced code', () => {
    const text = [
      '# Title', //                 1
      '',
      'Intro *text*', //            3
      '============', //            4: "Intro text" underlined
      '```md', //                   5
      '# not a heading',
      '```',
      '## Usage ##', //             8
      '~~~',
      'Also not',
      '---',
      '~~~',
      'Para', //                   13
      '---', //                    14: "Para" underlined
      '',
      '---', //                    16: a rule
    ].join('\n');
    expect(sourceHeadings(text)).toEqual([
      { line: 1, text: 'Title' },
      { line: 3, text: 'Intro *text*' },
      { line: 8, text: 'Usage' },
      { line: 13, text: 'Para' },
    ]);
  });

  it.each([
    ['Intro *text*', 'Intro text'],
    ['See [the `guide`](docs/guide.md)', 'See the guide'],
    ['A <em>b</em> c', 'A b c'],
  ])('compares %j with the page\'s %j', (written, shown) => {
    expect(looseText(written)).toBe(looseText(shown));
  });

  it('anchors each heading of the page to the line it is written on, in order, skipping those it cannot match', () => {
    const text = '# One\n\ntext\n\n## Two $x$\n\nmore\n\n## Three\n\nend';
    const page = [
      { text: 'One', top: 0 },
      { text: 'Two xx', top: 200 },
      { text: 'Three', top: 500 },
    ];
    expect(markdownAnchors(page, text, { height: 800 })).toEqual([
      { line: 1, top: 0 },
      { line: 9, top: 500 },
      { line: 12, top: 800 },
    ]);
    // Not all in yet: no end.
    expect(markdownAnchors(page, text, null).at(-1)).toEqual({ line: 9, top: 500 });
  });
});
