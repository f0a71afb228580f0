import { describe, expect, it } from 'vitest';
import type { RenderRequest, RenderResult } from '../../worker/protocol';
import { renderCsv, renderCsvPieces } from './render';

const request = (content: string, uiLang: 'en' | 'zh' = 'en'): RenderRequest => ({ id: 1, kind: 'csv', content, uiLang });

/** The pieces as the page puts them together: the lead first, then the HTML, and the lines in order. */
function joined(pieces: RenderResult[]): RenderResult {
  const lead = pieces.map((piece) => piece.lead ?? '').join('');
  const lines = pieces.some((piece) => piece.lines) ? pieces.flatMap((piece) => piece.lines ?? []) : null;
  return { html: lead + pieces.map((piece) => piece.html).join(''), lines };
}

function piecesOf(content: string, uiLang: 'en' | 'zh' = 'en'): RenderResult[] {
  const pieces = renderCsvPieces(request(content, uiLang));
  const all: RenderResult[] = [];
  for (let next = pieces.next(); !next.done; next = pieces.next()) all.push(next.value);
  return all;
}

const rows = (count: number, fields = 3, from = 0) =>
  Array.from({ length: count }, (_, i) => Array.from({ length: fields }, (_, f) => `r${from + i}c${f}`).join(',')).join('\n');

describe('renderCsvPieces', () => {
  it.each([
    ['an empty text', ''],
    ['a small table with quotes, line breaks in fields and a byte-order mark', '\ufeffa,b\r\n"x, ""y""","line\nbreak"\n\n,,\n1,2'],
    ['more rows than are shown', 'h1,h2,h3\n' + rows(2_500)],
    ['a row far down wider than any shown', 'h1,h2\n' + rows(1_500, 2) + '\n' + rows(1, 70, 9_999)],
    ['one column at first, a second field only far down', 'h\n' + rows(1_200, 1) + '\nlate,second'],
    ['one column throughout', 'h\n' + rows(1_200, 1)],
  ])('joins to the whole render: %s', (_name, content) => {
    for (const uiLang of ['en', 'zh'] as const) {
      const pieces = piecesOf(content, uiLang);
      expect(joined(pieces)).toEqual(renderCsv(request(content, uiLang)));
    }
  });

  it('gives the table first and the note on what is not shown last', () => {
    const pieces = piecesOf('h1,h2\n' + rows(60_000, 2)).filter((p) => p.html || p.lead);
    expect(pieces).toHaveLength(2);
    expect(pieces[0].html).toMatch(/^<table class="csv-table">/);
    expect(pieces[1]).toEqual({ html: '', lines: null, lead: expect.stringContaining('60,000') });
  });
});
