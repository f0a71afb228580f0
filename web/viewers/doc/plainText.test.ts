import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../../base/fakeShell';
import { MAX_CODE_LINES } from '../../base/codeLines';
import { MAX_LINE_CHARS } from '../../worker/longText';
import { loadDocHtml } from './convert';
import { isPlainText, plainTextPaper } from './plainText';

const line = (html: string) => `<p class="doc-text-line">${html}</p>`;

describe('a legacy Word document that the converter cannot read', () => {
  let shell: FakeShell;
  const silent = { code: 'docConvertFailed', detail: 'not a Word document (wvWare exited with status 255)' };
  beforeEach(() => {
    shell = installFakeShell();
    shell.handlers.set('convert_doc_html', () => Promise.reject(silent));
  });
  afterEach(() => {
    delete window.__TOVRIN_INTERNALS__;
  });

  // [what is in the file, its content in the fake shell, the HTML shown]
  it.each<[string, string | Uint8Array, string]>([
    ['notes in plain text', 'Old notes\n\n  indented <b> & "quoted"\r\nlast line\n', line('Old notes') + line('<br>') + line('  indented &lt;b&gt; &amp; "quoted"') + line('last line')],
    ['text in a legacy encoding', new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x0a, 0x0c, 0x78]), line('caf\ufffd') + line('\fx')],
    ['text ending without a line break', 'one\ttab', line('one\ttab')],
  ])('shows %s as its text, line by line', async (_what, content, html) => {
    shell.files.set('/d/notes.doc', content);
    expect(await loadDocHtml('/d/notes.doc', () => 'en')).toBe(html);
  });

  it('shows the text also when the converter could not be started', async () => {
    shell.handlers.set('convert_doc_html', () => Promise.reject({ code: 'textutilFailed', detail: 'No such file or directory (os error 2)' }));
    shell.files.set('/d/notes.doc', 'hello\n');
    expect(await loadDocHtml('/d/notes.doc', () => 'zh')).toBe(line('hello'));
  });

  // [what is in the file, its content in the fake shell (or the read's failure), none when missing]
  it.each<[string, string | Uint8Array | object | undefined]>([
    ['a binary file', { code: 'binaryFile' }],
    ['a missing file', undefined],
    ['bytes with control characters but no NUL', new Uint8Array([0x57, 0x6f, 0x72, 0x64, 0x01, 0x02, 0x1b, 0x41])],
    ['an empty file', ''],
  ])("keeps the converter's failure for %s", async (_what, content) => {
    if (content !== undefined) shell.files.set('/d/x.doc', content as string);
    await expect(loadDocHtml('/d/x.doc', () => 'en')).rejects.toEqual(silent);
  });

  it('reads nothing after a failure that is not the converter\'s', async () => {
    shell.handlers.set('convert_doc_html', () => Promise.reject('convert_doc_html: path must be a text'));
    shell.files.set('/d/notes.doc', 'hello\n');
    await expect(loadDocHtml('/d/notes.doc', () => 'en')).rejects.toBe('convert_doc_html: path must be a text');
    expect(shell.log).toEqual(['convert_doc_html /d/notes.doc']);
  });
});

describe('plainTextPaper', () => {
  it('cuts a line longer than a line is shown, with its note', () => {
    const html = plainTextPaper('x'.repeat(MAX_LINE_CHARS + 5), false, 'en');
    expect(html).toBe(line('x'.repeat(MAX_LINE_CHARS) + `<span class="text-truncated" data-note="… ${(MAX_LINE_CHARS + 5).toLocaleString()} characters here; showing first ${MAX_LINE_CHARS.toLocaleString()} for smoothness"></span>`));
  });

  it.each([
    { what: 'more lines than are shown', text: 'a\n'.repeat(MAX_CODE_LINES + 2), cut: false, lines: MAX_CODE_LINES, note: `… ${(MAX_CODE_LINES + 2).toLocaleString()} lines in file; showing first ${MAX_CODE_LINES.toLocaleString()} for smoothness` },
    { what: 'the start of a file too large to read whole', text: 'a\nb\nc', cut: true, lines: 3, note: '… Large document; showing first 3 lines for smoothness' },
    { what: 'a whole file', text: 'a\nb\nc\n', cut: false, lines: 3, note: null },
  ])('announces what is left out of $what', ({ text, cut, lines, note }) => {
    const html = plainTextPaper(text, cut, 'en');
    expect(html.split('<p class="doc-text-line">').length - 1).toBe(lines);
    expect(/<p class="code-truncated">([^<]*)<\/p>$/.exec(html)?.[1] ?? null).toBe(note);
  });

  it.each([
    ['notes\n', true],
    ['tab\tform\ffeed\r\nand a DOS end\x1a', true],
    ['', false],
    ['nul\0', false],
    ['escape\x1b[0m', false],
    ['delete\x7f', false],
  ])('takes %j for text: %s', (text, plain) => {
    expect(isPlainText(text)).toBe(plain);
  });
});
