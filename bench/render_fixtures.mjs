// The documents the rendering benchmark opens, written the same way on every
// run: Markdown of about 1 MB and 10 MB with formulas, fenced code, lists,
// tables and footnotes, and the 10 MB one again with its definitions last; a 100,000-line code file; a 50,000-row CSV. Also a
// small Markdown file that both sides render once, unmeasured, to warm up.
// Imported by bench/render.mjs; the search benchmark and the end-to-end tests
// take a document of short parts with one rare word from here too. Run by
// itself it takes no arguments and does nothing.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { checkArgs, isMain } from '../scripts/cli.mjs';

const WORDS = (
  'the reader opens a document and the view shows it with numbered lines formulas tables ' +
  'and pictures while the worker renders text off the main thread so the page keeps answering ' +
  'every click scroll and key press of the person who reads it'
).split(' ');

function words(seed, count) {
  let out = '';
  for (let i = 0; i < count; i++) out += (i ? ' ' : '') + WORDS[(seed * 7 + i * 13) % WORDS.length];
  return out;
}

function markdownSection(i) {
  const code =
    i % 2 === 0
      ? [
          '```js',
          `function section${i}(items) {`,
          `  // sum the weights of section ${i}`,
          '  let total = 0;',
          '  for (const item of items) total += item.weight * ' + ((i % 9) + 1) + ';',
          `  return { id: ${i}, total, label: "section-${i}" };`,
          '}',
          '```',
        ]
      : [
          '```python',
          `def section_${i}(rows):`,
          `    """Average of section ${i}."""`,
          '    values = [r["v"] for r in rows if r.get("v") is not None]',
          `    return sum(values) / max(1, len(values)) * ${(i % 7) + 1}`,
          '```',
        ];
  return [
    `## Section ${i}: ${words(i, 4)}`,
    '',
    `${words(i, 40)} with the inline formula $a_{${i}}^2 + b^2 = c_{${i}}^2$ and ` +
      `**strong ${words(i + 1, 3)}**, *emphasis* and \`inline code ${i}\`.[^n${i}]`,
    '',
    '$$',
    `\\int_0^{${(i % 5) + 1}} x^{${(i % 4) + 2}}\\,dx = \\frac{${(i % 5) + 1}^{${(i % 4) + 3}}}{${(i % 4) + 3}}`,
    '$$',
    '',
    ...code,
    '',
    `- ${words(i + 2, 8)}`,
    `- ${words(i + 3, 9)} $\\sqrt{${i}}$`,
    `  1. nested ${words(i + 4, 5)}`,
    '',
    '| name | value | share |',
    '| --- | ---: | :---: |',
    `| row ${i} | ${i * 3} | ${(i % 100) / 100} |`,
    `| next ${i} | ${i * 5} | ${((i + 7) % 100) / 100} |`,
    '',
    `> ${words(i + 5, 20)}`,
    '',
    `[^n${i}]: Footnote ${i}: ${words(i + 6, 10)}.`,
    '',
    '',
  ].join('\n');
}

/** Markdown of at least `bytes` bytes, made of numbered sections. */
export function markdownText(bytes) {
  const parts = ['# Rendering benchmark document', '', words(0, 30), '', ''];
  let size = Buffer.byteLength(parts.join('\n'));
  for (let i = 1; size < bytes; i++) {
    const section = markdownSection(i);
    parts.push(section);
    size += Buffer.byteLength(section) + 1;
  }
  return parts.join('\n');
}

/**
 * The same Markdown with every definition at its end, as a README often has
 * them: the footnotes, and a link reference that each section uses.
 */
export function markdownLateText(bytes) {
  const notes = [];
  const body = markdownText(bytes)
    .replace(/^\[\^n\d+\]: .*\n/gm, (line) => {
      notes.push(line + '\n');
      return '';
    })
    .replace(/\.\[\^n(\d+)\]$/gm, ', as [the notes][notes] say.[^n$1]');
  return body + '\n[notes]: https://example.com/notes\n' + notes.join('');
}

/**
 * Markdown of at least `bytes` bytes in short parts (a `## Part i` heading and
 * two paragraphs, every fourth with an inline formula), `word` written once,
 * in the part that lies `at` (a share, 0 to 1) of the way through.
 */
export function partsText(bytes, word, at) {
  const parts = ['# Parts', ''];
  let size = 0;
  for (let i = 1; size < bytes; i++) {
    const formula = i % 4 === 0 ? ` The share is $x_{${i}} = \\frac{${i}}{n}$ here.` : '';
    const part = `## Part ${i}\n\n${words(i, 30)}.${formula}\n\n${words(i + 1, 24)}.\n`;
    parts.push(part);
    size += part.length + 1;
  }
  const target = 2 + Math.min(parts.length - 3, Math.floor(at * (parts.length - 2)));
  parts[target] = parts[target].replace(/\.\n$/, ` and the ${word}.\n`);
  return parts.join('\n');
}

/** A JavaScript file of exactly `count` lines (the last one ends with a line feed). */
export function codeText(count) {
  const lines = [];
  for (let i = 0; lines.length < count; i++) {
    const block = [
      `/* block ${i}: ${words(i, 6)} */`,
      `export function step${i}(input, options = {}) {`,
      `  const limit = options.limit ?? ${(i % 50) + 10};`,
      `  const name = 'step-${i}';`,
      '  let acc = 0;',
      '  for (let k = 0; k < limit; k++) {',
      `    acc += (input[k] ?? 0) * ${(i % 13) + 1} / (k + 1);`,
      '  }',
      `  return { name, acc, ok: acc > ${i % 100} };`,
      '}',
      '',
    ];
    for (const line of block) if (lines.length < count) lines.push(line);
  }
  return lines.join('\n') + '\n';
}

/** A CSV with a header and `rows` data rows, some fields quoted. */
export function csvText(rows) {
  const out = ['id,name,city,amount,ratio,note,date,flag'];
  const cities = ['Oslo', 'Lyon', 'Kyoto', '"Rio, de Janeiro"', 'Perth', '上海'];
  for (let i = 1; i <= rows; i++) {
    const note = i % 10 === 0 ? `"said ""${words(i, 2)}"", then left"` : words(i, 3);
    const day = String((i % 28) + 1).padStart(2, '0');
    out.push(
      `${i},item ${i},${cities[i % cities.length]},${(i * 37) % 10000}.${i % 100},${(i % 997) / 997},${note},2024-03-${day},${i % 2 === 0}`,
    );
  }
  return out.join('\n') + '\n';
}

// The views' own bounds: a code view stops after this many lines, a CSV
// table after this many rows.
const MAX_CODE_LINES = 100_000;
const MAX_CSV_ROWS = 1_000;

/**
 * What marks a document as wholly inserted, and how many units (`total`) it
 * has: its last footnote's text and its sections (Markdown: the footnote list
 * comes after the last section); the number of its last numbered line, none
 * when the view cuts the file short and ends with its note instead, and its
 * lines shown (code); its last table row, the table showing at most 1,000 (CSV).
 */
function lastOf(kind, text) {
  if (kind === 'markdown') {
    const notes = [...text.matchAll(/^\[\^n(\d+)\]:/gm)];
    const sections = Number(notes[notes.length - 1][1]);
    return { footnote: `Footnote ${sections}:`, total: sections, unit: 'sections' };
  }
  if (kind === 'code') {
    const lines = text.split('\n').length;
    return { line: lines <= MAX_CODE_LINES ? lines : null, total: Math.min(lines, MAX_CODE_LINES), unit: 'lines' };
  }
  const rows = Math.min(MAX_CSV_ROWS, text.trimEnd().split('\n').length - 1);
  return { row: rows, total: rows, unit: 'rows' };
}

/**
 * The start of a document that fills the pane, as the page measured it
 * (`shown`: the last Markdown section, code line or CSV row the pane showed):
 * {text, what}. A Markdown document is taken up to the end of that section.
 */
export function firstScreenful(kind, text, shown) {
  if (kind === 'markdown') {
    const next = text.indexOf(`\n## Section ${shown + 1}:`);
    const what = shown > 1 ? `the title and sections 1-${shown}` : shown === 1 ? 'the title and section 1' : 'the title';
    return { text: next < 0 ? text : text.slice(0, next + 1), what };
  }
  const lines = text.split('\n');
  if (kind === 'code') return { text: lines.slice(0, shown).join('\n'), what: `lines 1-${shown}` };
  return { text: lines.slice(0, shown + 1).join('\n') + '\n', what: `the header and rows 1-${shown}` };
}

/**
 * Writes the documents into `dir`, their sizes times `scale` (for a quick
 * check of the benchmark itself); returns them in the order they are
 * measured: {name, path, kind, language?, bytes, label, last}.
 */
export function writeFixtures(dir, scale = 1) {
  const n = (count) => Math.max(1, Math.round(count * scale));
  const docs = [
    { name: 'warm-up.md', kind: 'markdown', label: 'warm-up', text: markdownText(20_000), warmUp: true },
    { name: 'bench-1mb.md', kind: 'markdown', label: 'Markdown 1 MB', text: markdownText(n(1 << 20)) },
    { name: 'bench-10mb.md', kind: 'markdown', label: 'Markdown 10 MB', text: markdownText(n(10 << 20)) },
    { name: 'bench-10mb-late.md', kind: 'markdown', label: 'Markdown 10 MB, definitions last', text: markdownLateText(n(10 << 20)) },
    { name: 'bench-100k.js', kind: 'code', language: 'javascript', label: 'code 100,000 lines', text: codeText(n(100_000)) },
    { name: 'bench-50k.csv', kind: 'csv', label: 'CSV 50,000 rows', text: csvText(n(50_000)) },
  ];
  return docs.map(({ text, ...doc }) => {
    const path = join(dir, doc.name);
    writeFileSync(path, text);
    return { ...doc, path, bytes: Buffer.byteLength(text), last: lastOf(doc.kind, text) };
  });
}

if (isMain(import.meta.url)) checkArgs(import.meta.url);
