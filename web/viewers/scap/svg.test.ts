import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import {
  edgeAnchor,
  listedIds,
  MAX_SCAP_ID_ENTRIES,
  MAX_SCAP_ITEMS,
  MAX_SCAP_LINKS,
  MAX_SCAP_TEXT_LINES,
  measureNoteText,
  parseNoteIdList,
  parseScapColor,
  parseScapNote,
  renderScapSvg,
  resetNoteMeasure,
  wrapNoteText,
} from './svg';
import { fakeMeasuringCanvas, HALF_EM } from './testCanvas';

let canvas: ReturnType<typeof fakeMeasuringCanvas>;
beforeAll(() => {
  canvas = fakeMeasuringCanvas();
});
afterAll(() => {
  canvas.mockRestore();
  resetNoteMeasure();
});

function board(body: string): string {
  return `<?xml version="1.0" encoding="UTF-8"?><ScappleDocument Version="1.0">${body}</ScappleDocument>`;
}

function element(xml: string): Element {
  return new DOMParser().parseFromString(xml, 'text/xml').documentElement;
}

function svgOf(text: string): Document {
  const result = renderScapSvg(text);
  if (!('svg' in result)) throw new Error('no drawing: ' + result.error);
  return new DOMParser().parseFromString(result.svg, 'image/svg+xml');
}

describe('parseNoteIdList', () => {
  const known = Array.from({ length: 21 }, (_, i) => i - 10);
  it.each([
    { text: '1, 3-5', ids: [1, 3, 4, 5] },
    { text: '5-3', ids: [] },
    { text: '-2', ids: [-2] },
    { text: 'x, 7', ids: [7] },
    { text: ' 2 ,, 9 ,', ids: [2, 9] },
    { text: '1.9, 4x', ids: [1, 4] },
    { text: '-3-1', ids: [-3, -2, -1, 0, 1] },
    { text: '3-, a-4, 6', ids: [6] },
    { text: '8, 2-3, 8', ids: [8, 2, 3] },
    { text: '', ids: [] },
  ])('reads "$text" as $ids', ({ text, ids }) => {
    expect(listedIds(parseNoteIdList(text), known)).toEqual(ids);
  });

  it.each([
    { text: '0-399,'.repeat(4000), entries: [[0, 399]] },
    { text: '1-3, 2-5', entries: [[1, 5]] },
    { text: '4, 6, 5', entries: [[4, 6]] },
    { text: '1, 3-5', entries: [[1, 1], [3, 5]] },
    { text: '8, 2-3, 8', entries: [[8, 8], [2, 3]] },
    { text: '9, 3-5, 1-4', entries: [[9, 9], [1, 5]] },
  ])('merges overlapping and adjacent entries of "$text" in the place of the first', ({ text, entries }) => {
    expect(parseNoteIdList(text).entries).toEqual(entries);
  });

  it('reads "0-399" written 4,000 times as one entry of the budget, giving each id once', () => {
    const budget = { left: 10 };
    const list = parseNoteIdList('0-399,'.repeat(4000), budget);
    expect(budget.left).toBe(9);
    const known = Array.from({ length: 1000 }, (_, i) => i);
    expect(listedIds(list, known)).toEqual(known.slice(0, 400));
  });

  it.each([
    { name: 'under', distinct: MAX_SCAP_ID_ENTRIES - 1, hasLast: true },
    { name: 'at', distinct: MAX_SCAP_ID_ENTRIES, hasLast: true },
    { name: 'over', distinct: MAX_SCAP_ID_ENTRIES + 1, hasLast: false },
  ])('keeps the last of $distinct distinct entries ($name the budget): $hasLast, repeats not counted', ({ distinct, hasLast }) => {
    // Every entry after the first also repeats the first, which costs nothing.
    const ids = Array.from({ length: distinct }, (_, i) => `${i * 2}, 0`);
    const budget = { left: MAX_SCAP_ID_ENTRIES };
    const list = parseNoteIdList(ids.join(', '), budget);
    expect(list.has((distinct - 1) * 2)).toBe(hasLast);
    expect(list.has((distinct - 2) * 2)).toBe(true);
    expect(budget.left).toBe(Math.max(0, MAX_SCAP_ID_ENTRIES - distinct));
  });

  it('tests membership of ranges and single ids without expanding them', () => {
    const list = parseNoteIdList('1-2000000000, -7, 5-3, 3000000000-3000000005');
    expect(list.entries).toEqual([
      [1, 2000000000],
      [-7, -7],
      [3000000000, 3000000005],
    ]);
    const cases: [number, boolean][] = [
      [0, false],
      [1, true],
      [1234567890, true],
      [2000000000, true],
      [2000000001, false],
      [-7, true],
      [4, true],
      [3000000003, true],
      [3000000006, false],
    ];
    for (const [id, expected] of cases) expect([id, list.has(id)]).toEqual([id, expected]);
  });

  it('gives only the known ids of a huge range, in order', () => {
    const known = [1, 2, 999_999_999, 1_999_999_999, 2_000_000_001];
    const ids = listedIds(parseNoteIdList('1-2000000000'), known);
    expect(ids).toEqual([1, 2, 999_999_999, 1_999_999_999]);
  });
});

describe('parseScapColor', () => {
  it.each([
    ['1 0 0', 'rgb(255,0,0)'],
    ['0.5 0.5 0.5', 'rgb(128,128,128)'],
    ['2 -1 0.1', 'rgb(255,0,26)'],
    ['  0 1\t\n0 0.5 ', 'rgb(0,255,0)'],
    ['1e0 .5 0', 'rgb(255,128,0)'],
    ['1 0', 'FALLBACK'],
    ['1 0 0 x', 'FALLBACK'],
    ['1 0 Infinity', 'FALLBACK'],
    ['0x1 0 0', 'FALLBACK'],
    ['', 'FALLBACK'],
    ['red', 'FALLBACK'],
  ])('reads "%s" as %s', (text, expected) => {
    expect(parseScapColor(text, 'FALLBACK')).toBe(expected);
  });
});

describe('measureNoteText and wrapNoteText', () => {
  it('measures with the canvas, and counts each text unit as the size without one', () => {
    expect(measureNoteText('abcd', 10)).toBe(20);
    canvas.mockReturnValueOnce(null);
    resetNoteMeasure();
    expect(measureNoteText('abcd', 10)).toBe(40);
    expect(measureNoteText('abcd', 10)).toBe(20);
  });

  it.each([
    { name: 'a short text stays on one line', text: 'hello', width: 107, lines: ['hello'] },
    { name: 'a line takes characters while it fits (16 at 6.5 px within 107)', text: 'a'.repeat(40), width: 107, lines: ['a'.repeat(16), 'a'.repeat(16), 'a'.repeat(8)] },
    { name: 'a long word is broken between characters', text: 'one supercalifragilistic', width: 65, lines: ['one superc', 'alifragili', 'stic'] },
    { name: 'line feeds cut, and an empty line stays', text: 'ab\n\ncd', width: 107, lines: ['ab', '', 'cd'] },
    { name: 'the empty text is one empty line', text: '', width: 107, lines: [''] },
    { name: 'a character wider than the width stands alone', text: 'abc', width: 2, lines: ['a', 'b', 'c'] },
    { name: 'characters are code points, not halves of a pair', text: '😀😀😀', width: 13, lines: ['😀😀', '😀'] },
  ])('$name', ({ text, width, lines }) => {
    expect(wrapNoteText(text, width, 13)).toEqual(lines);
  });

  it('finds the same lines as trying one character at a time, with few measures', () => {
    // Text measured as a whole may be narrower or wider than its characters
    // one by one (kerning, spacing); the lines must not depend on it.
    const measures = {
      exact: HALF_EM,
      tighter: (t: string, size: number) => HALF_EM(t, size) * (Array.from(t).length > 1 ? 0.8 : 1),
      looser: (t: string, size: number) => HALF_EM(t, size) + (Array.from(t).length > 1 ? 9 : 0),
    };
    const greedy = (text: string, maxWidth: number, size: number, measure: (t: string, size: number) => number) => {
      const out: string[] = [];
      for (const part of text.split('\n')) {
        let line = '';
        for (const ch of Array.from(part)) {
          if (line !== '' && measure(line + ch, size) > maxWidth) {
            out.push(line);
            line = ch;
          } else line += ch;
        }
        out.push(line);
      }
      return out;
    };
    const text = 'The quick brown fox\njumps over 13 lazy dogs, 天地玄黄宇宙洪荒。\n\nend';
    for (const [name, measure] of Object.entries(measures)) {
      for (const width of [1, 6, 7, 20, 33, 64, 107, 1000]) {
        expect([name, width, wrapNoteText(text, width, 13, measure)]).toEqual([name, width, greedy(text, width, 13, measure)]);
      }
    }
    let calls = 0;
    const counting = (t: string, size: number) => {
      calls++;
      return measures.looser(t, size);
    };
    expect(wrapNoteText('x'.repeat(200_000), 1e12, 13, counting)).toEqual(['x'.repeat(200_000)]);
    expect(wrapNoteText('y'.repeat(200_000), 1e6, 13, counting)).toHaveLength(2);
    expect(calls).toBeLessThan(100);
  });
});

describe('parseScapNote', () => {
  it('gives every attribute its default', () => {
    const note = parseScapNote(element('<Note/>'));
    expect(note.h).toBeCloseTo(16.9 + 14.3, 10);
    expect(note).toMatchObject({
      id: 0,
      cx: 0,
      cy: 0,
      w: 120,
      fontSize: 13,
      lines: [''],
      fill: '#fef7dd',
      border: null,
      textColor: '#333333',
      align: 'start',
      isShape: false,
      hasImage: false,
    });
    expect(parseScapNote(element('<Shape/>'))).toMatchObject({ w: 100, h: 60, fill: 'none', isShape: true, lines: [] });
  });

  it.each([
    { name: 'zero sizes count as absent', xml: '<Note Width="0" FontSize="0"/>', expected: { w: 120, fontSize: 13 } },
    { name: 'a zero shape height counts as absent', xml: '<Shape Height="0" Width="0"/>', expected: { w: 100, h: 60 } },
    { name: 'numbers are read from the start of the text', xml: '<Note ID="42abc" Position="10.5px,-3e1 , 9" Width="80wide"/>', expected: { id: 42, cx: 10.5, cy: -30, w: 80 } },
    { name: 'a signed id', xml: '<Note ID="-4"/>', expected: { id: -4 } },
    { name: 'unreadable numbers fall back', xml: '<Note ID="x" Position="a,b" Width="wide" FontSize="Infinity"/>', expected: { id: 0, cx: 0, cy: 0, w: 120, fontSize: 13 } },
    { name: 'a position with one part', xml: '<Note Position="7"/>', expected: { cx: 7, cy: 0 } },
    {
      name: 'the appearance gives alignment, fill, text colour and border',
      xml: '<Note><Appearance><Alignment>Center</Alignment><Fill>1 0 0</Fill><TextColor>0 0 1</TextColor><Border Weight="2.5">0 1 0</Border></Appearance></Note>',
      expected: { align: 'middle', fill: 'rgb(255,0,0)', textColor: 'rgb(0,0,255)', border: { color: 'rgb(0,255,0)', weight: 2.5 } },
    },
    {
      name: 'unreadable appearance colours fall back, a border included',
      xml: '<Note><Appearance><Alignment>Right</Alignment><Fill>pink</Fill><TextColor/><Border Weight="0"/></Appearance></Note>',
      expected: { align: 'end', fill: '#fef7dd', textColor: '#333333', border: { color: '#8a8f99', weight: 1 } },
    },
    { name: 'alignment is case-sensitive', xml: '<Note><Appearance><Alignment>center</Alignment></Appearance></Note>', expected: { align: 'start' } },
    { name: 'a shape fill that does not read is none', xml: '<Shape><Appearance><Fill>1 1</Fill></Appearance></Shape>', expected: { fill: 'none' } },
    { name: 'a shape keeps its height whatever its text', xml: '<Shape Height="33"><String>a\nb\nc</String></Shape>', expected: { h: 33 } },
  ])('$name', ({ xml, expected }) => {
    expect(parseScapNote(element(xml))).toMatchObject(expected);
  });

  it.each([
    { name: 'the text is trimmed and wrapped to the width less the font size', xml: '<Note><String>  ' + 'b'.repeat(20) + '\n</String></Note>', lines: ['b'.repeat(16), 'bbbb'], h: 2 * 16.9 + 14.3 },
    { name: 'a larger font wraps sooner and grows every line', xml: '<Note FontSize="20" Width="100"><String>abcdefghij</String></Note>', lines: ['abcdefgh', 'ij'], h: 2 * 26 + 22 },
    { name: 'a note with a picture and no text shows the placeholder on one line', xml: '<Note><ImageData>AAAA</ImageData></Note>', lines: ['[图片便签]'], h: 31.2 },
    { name: 'a note with a picture and text shows its text', xml: '<Note><ImageData/><String>hi</String></Note>', lines: ['hi'], h: 31.2 },
  ])('$name', ({ xml, lines, h }) => {
    const item = parseScapNote(element(xml));
    expect(item.lines).toEqual(lines);
    expect(item.h).toBeCloseTo(h, 10);
  });
});

describe('edgeAnchor', () => {
  const item = { cx: 100, cy: 50, w: 40, h: 20 };
  it.each([
    { name: 'the centre toward itself', x: 100, y: 50, expected: { x: 100, y: 50 } },
    { name: 'straight right, 3 beyond the edge', x: 300, y: 50, expected: { x: 123, y: 50 } },
    { name: 'straight up', x: 100, y: -100, expected: { x: 100, y: 37 } },
    { name: 'a diagonal leaves by the nearer side', x: 200, y: 150, expected: { x: 113, y: 63 } },
  ])('$name', ({ x, y, expected }) => {
    const point = edgeAnchor(item, x, y);
    expect(point.x).toBeCloseTo(expected.x, 10);
    expect(point.y).toBeCloseTo(expected.y, 10);
  });
});

describe('renderScapSvg', () => {
  it.each([
    { name: 'text that is not XML', text: 'not <xml', error: 'invalidScapFile' },
    { name: 'another root', text: '<mxfile><Note/></mxfile>', error: 'invalidScapFile' },
    { name: 'a root of another case', text: '<scappledocument><Note/></scappledocument>', error: 'invalidScapFile' },
    { name: 'the empty text', text: '', error: 'invalidScapFile' },
    { name: 'a board without notes', text: board(''), error: 'scapEmpty' },
    { name: 'a board whose notes are all templates', text: board('<NoteStyles><Style><Note/><Shape/></Style></NoteStyles>'), error: 'scapEmpty' },
  ])('answers $name with $error', ({ text, error }) => {
    expect(renderScapSvg(text)).toEqual({ error });
  });

  it('draws a single note with its defaults exactly', () => {
    const result = renderScapSvg(board('<Note ID="1" Position="100,100"><String>Hi &amp; bye</String></Note>'));
    expect(result).toEqual({
      svg:
        '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 44 200 112" role="img">' +
        '<defs><marker id="scap-arrow-head" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse"><path d="M0,0 L10,5 L0,10 z"/></marker></defs>' +
        '<g><rect x="40.0" y="84.4" width="120.0" height="31.2" rx="5" fill="#fef7dd"/>' +
        '<text x="47.1" y="104.5" font-size="13" text-anchor="start" fill="#333333">Hi &amp; bye</text></g>' +
        '</svg>',
    });
  });

  it('places the lines of a note by its alignment and colours picture notes', () => {
    const doc = svgOf(
      board(
        '<Note ID="1" Position="0,0" FontSize="10" Width="100"><Appearance><Alignment>Right</Alignment><Border Weight="3">0 0 0</Border></Appearance><String>a\nb</String></Note>' +
          '<Note ID="2" Position="300,0"><Appearance><Alignment>Center</Alignment></Appearance><ImageData/></Note>',
      ),
    );
    const [first, second] = Array.from(doc.querySelectorAll('g'));
    expect(first.querySelector('rect')?.getAttribute('stroke')).toBe('rgb(0,0,0)');
    expect(first.querySelector('rect')?.getAttribute('stroke-width')).toBe('3');
    expect(Array.from(first.querySelectorAll('text'), (t) => [t.getAttribute('x'), t.getAttribute('y'), t.getAttribute('text-anchor'), t.textContent])).toEqual([
      ['44.5', '-3.0', 'end', 'a'],
      ['44.5', '10.0', 'end', 'b'],
    ]);
    const placeholder = second.querySelector('text')!;
    expect([placeholder.getAttribute('x'), placeholder.getAttribute('text-anchor'), placeholder.getAttribute('fill'), placeholder.textContent]).toEqual([
      '300.0',
      'middle',
      '#9aa0a6',
      '[图片便签]',
    ]);
  });

  it('draws shapes behind links and links behind notes, a shape without its text or border', () => {
    const doc = svgOf(
      board(
        '<Note ID="1" Position="0,0"><ConnectedNoteIDs>2</ConnectedNoteIDs></Note><Note ID="2" Position="200,0"/>' +
          '<BackgroundShapes><Shape ID="9" Position="100,0" Width="300" Height="100"><Appearance><Fill>0 0 1</Fill><Border Weight="4">1 0 0</Border></Appearance><String>label</String></Shape></BackgroundShapes>',
      ),
    );
    expect(Array.from(doc.documentElement.children, (c) => c.tagName)).toEqual(['defs', 'rect', 'line', 'g', 'g']);
    const shape = doc.documentElement.children[1];
    expect(Object.fromEntries(Array.from(shape.attributes, (a) => [a.name, a.value]))).toEqual({
      x: '-50.0',
      y: '-50.0',
      width: '300.0',
      height: '100.0',
      rx: '4',
      fill: 'rgb(0,0,255)',
      'fill-opacity': '0.55',
      'stroke-width': '1',
      style: 'stroke: var(--border-strong, #c0a0a0)',
    });
    expect(doc.documentElement.textContent).not.toContain('label');
    expect(doc.documentElement.getAttribute('viewBox')).toBe('-100 -90 400 180');
  });

  const two = (first: string, second: string) =>
    board(`<Note ID="1" Position="0,0">${first}</Note><Note ID="2" Position="200,0">${second}</Note>`);
  it.each([
    { name: 'two notes naming each other give one dashed line', text: two('<ConnectedNoteIDs>2</ConnectedNoteIDs>', '<ConnectedNoteIDs>1</ConnectedNoteIDs>'), lines: [['scap-link', null, null]] },
    { name: 'a pointer from the first gives an arrowhead at the second', text: two('<ConnectedNoteIDs>2</ConnectedNoteIDs><PointsToNoteIDs>2</PointsToNoteIDs>', '<ConnectedNoteIDs>1</ConnectedNoteIDs>'), lines: [['scap-link scap-arrow', 'url(#scap-arrow-head)', null]] },
    { name: 'a pointer from the second gives an arrowhead at the start', text: two('<ConnectedNoteIDs>2</ConnectedNoteIDs>', '<PointsToNoteIDs>1</PointsToNoteIDs>'), lines: [['scap-link scap-arrow', null, 'url(#scap-arrow-head)']] },
    { name: 'pointers both ways give both arrowheads', text: two('<ConnectedNoteIDs>2</ConnectedNoteIDs><PointsToNoteIDs>1-5</PointsToNoteIDs>', '<PointsToNoteIDs>1</PointsToNoteIDs>'), lines: [['scap-link scap-arrow', 'url(#scap-arrow-head)', 'url(#scap-arrow-head)']] },
    { name: 'a pointer without a connection draws nothing', text: two('<PointsToNoteIDs>2</PointsToNoteIDs>', ''), lines: [] },
    { name: 'a link to a missing id is left out', text: two('<ConnectedNoteIDs>7, 2-1</ConnectedNoteIDs>', ''), lines: [] },
  ])('$name', ({ text, lines }) => {
    const found = Array.from(svgOf(text).querySelectorAll('line'), (l) => [l.getAttribute('class'), l.getAttribute('marker-end'), l.getAttribute('marker-start')]);
    expect(found).toEqual(lines);
  });

  it('runs a link between the edges of the two notes', () => {
    const line = svgOf(two('<ConnectedNoteIDs>2</ConnectedNoteIDs>', '')).querySelector('line')!;
    expect(['x1', 'y1', 'x2', 'y2'].map((name) => line.getAttribute(name))).toEqual(['63.0', '0.0', '137.0', '0.0']);
  });

  it('draws a repeated id once, the later note at the earlier one\'s place', () => {
    const doc = svgOf(
      board('<Note ID="5"><String>first</String></Note><Note ID="6"><String>middle</String></Note><Note ID="5"><String>last</String></Note>'),
    );
    expect(Array.from(doc.querySelectorAll('text'), (t) => t.textContent)).toEqual(['last', 'middle']);
  });

  it('finds notes and their parts nested deep inside other elements', () => {
    const depth = 1000;
    const doc = svgOf(board('<a>'.repeat(depth) + '<Note ID="1"><b><String>deep</String></b></Note>' + '</a>'.repeat(depth)));
    expect(Array.from(doc.querySelectorAll('text'), (t) => t.textContent)).toEqual(['deep']);
  });

  it('skips templates inside NoteStyles', () => {
    const doc = svgOf(board('<NoteStyles><Style><Note ID="1"><String>template</String></Note></Style></NoteStyles><Note ID="2"><String>real</String></Note>'));
    expect(Array.from(doc.querySelectorAll('text'), (t) => t.textContent)).toEqual(['real']);
  });

  it('keeps links between large ids apart', () => {
    // Pairs (5, 1000013) and (6, 10) have the same sum when the smaller id is
    // weighted by 1000003; both are drawn.
    const doc = svgOf(
      board(
        '<Note ID="5" Position="0,0"><ConnectedNoteIDs>1000013</ConnectedNoteIDs></Note><Note ID="1000013" Position="0,200"/>' +
          '<Note ID="6" Position="400,0"><ConnectedNoteIDs>10</ConnectedNoteIDs></Note><Note ID="10" Position="400,200"/>',
      ),
    );
    expect(doc.querySelectorAll('line')).toHaveLength(2);
  });

  it('draws every link of a board whose notes all name "1-2000000000", up to the limit', () => {
    const notes = Array.from({ length: 60 }, (_, i) => `<Note ID="${i + 1}" Position="${i * 10},0"><ConnectedNoteIDs>1-2000000000</ConnectedNoteIDs></Note>`);
    const doc = svgOf(board(notes.join('')));
    // Every pair once, and each note's link to itself.
    expect(doc.querySelectorAll('line')).toHaveLength((60 * 59) / 2 + 60);
    expect(MAX_SCAP_LINKS).toBeGreaterThanOrEqual(10_000);
  });

  it.each([
    { name: 'under', notes: MAX_SCAP_ITEMS - 2, shapes: 1, drawn: true },
    { name: 'at', notes: MAX_SCAP_ITEMS - 1, shapes: 1, drawn: true },
    { name: 'over', notes: MAX_SCAP_ITEMS, shapes: 1, drawn: false },
  ])('draws a board of notes and shapes $name the bound only up to it', ({ notes, shapes, drawn }) => {
    // Templates are not counted; notes without an id collapse into one, which keeps the drawing small.
    const text = board('<NoteStyles><Note/><Note/></NoteStyles>' + '<Note/>'.repeat(notes) + '<Shape/>'.repeat(shapes));
    expect(renderScapSvg(text)).toEqual(drawn ? { svg: expect.stringContaining('<svg') } : { error: 'scapTooLarge' });
  });

  it('draws every link of notes that all name the same range thousands of times over', () => {
    const notes = Array.from({ length: 20 }, (_, i) => `<Note ID="${i}" Position="${i * 10},0"><ConnectedNoteIDs>${'0-19,'.repeat(4000)}</ConnectedNoteIDs></Note>`);
    const doc = svgOf(board(notes.join('')));
    expect(doc.querySelectorAll('line')).toHaveLength((20 * 19) / 2 + 20);
  });

  it('shares the id budget over the board: lists past it are left out', () => {
    const filler = Array.from({ length: MAX_SCAP_ID_ENTRIES - 1 }, (_, i) => 1000 + i).join(',');
    const doc = svgOf(
      board(
        `<Note ID="1" Position="0,0"><ConnectedNoteIDs>${filler}</ConnectedNoteIDs></Note>` +
          '<Note ID="2" Position="0,200"><ConnectedNoteIDs>3, 4</ConnectedNoteIDs></Note><Note ID="3" Position="200,0"/><Note ID="4" Position="200,200"/>',
      ),
    );
    // Note 2 reads its first entry, the last of the budget: its link to 3 (above) is drawn, to 4 (below) not.
    const lines = doc.querySelectorAll('line');
    expect(lines).toHaveLength(1);
    expect(Number(lines[0].getAttribute('y2'))).toBeLessThan(100);
  });

  it('stops drawing links at the limit', () => {
    const count = Math.ceil(Math.sqrt(2 * MAX_SCAP_LINKS)) + 2;
    const notes = Array.from({ length: count }, (_, i) => `<Note ID="${i}"><ConnectedNoteIDs>0-${count}</ConnectedNoteIDs></Note>`);
    const result = renderScapSvg(board(notes.join('')));
    expect('svg' in result && result.svg.split('<line ').length - 1).toBe(MAX_SCAP_LINKS);
  });

  it('stops wrapping note text at the limit, leaving every later note its first line', () => {
    // One character per line: the first note alone would give more lines than the limit.
    const long = 'x'.repeat(MAX_SCAP_TEXT_LINES + 10);
    const result = renderScapSvg(
      board(`<Note ID="1" Width="14"><String>${long}</String></Note><Note ID="2" Width="14"><String>ab</String></Note><Shape ID="3"><String>${long}</String></Shape>`),
    );
    const [, first, second] = ('svg' in result ? result.svg : '').split('<g>');
    expect(first.split('<text ').length - 1).toBe(MAX_SCAP_TEXT_LINES);
    expect(first).toContain(`height="${(MAX_SCAP_TEXT_LINES * 16.9 + 14.3).toFixed(1)}"`);
    expect(second.match(/>[^<]*<\/text>/g)).toEqual(['>a</text>']);
  });

  it('escapes hostile text and never takes markup from the file', () => {
    const text = board(
      '<Note ID="1" Width="1000"><String>&lt;script&gt;alert(1)&lt;/script&gt; "quoted" &amp;amp;</String>' +
        '<Appearance><Fill>1 0 0" onload="alert(1)</Fill><TextColor>javascript:alert(1)</TextColor></Appearance></Note>' +
        '<Note ID="2" Width="1000"><String><![CDATA[</text><script>alert(2)</script>]]></String></Note>',
    );
    const result = renderScapSvg(text);
    expect('svg' in result).toBe(true);
    const svg = (result as { svg: string }).svg;
    expect(svg).not.toMatch(/<script|onload|javascript:/);
    expect(svg).toContain('&lt;script&gt;alert(1)&lt;/script&gt; &quot;quoted&quot; &amp;amp;');
    const host = document.createElement('div');
    host.innerHTML = svg;
    expect(host.querySelectorAll('script')).toHaveLength(0);
    expect(Array.from(host.querySelectorAll('text'), (t) => t.textContent)).toEqual([
      '<script>alert(1)</script> "quoted" &amp;',
      '</text><script>alert(2)</script>',
    ]);
  });
});
