import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as bridge from './bridge';
import { withIdentity } from '../testing/fakeShell';
import type { ShellInternals } from './platform';

type Call = { cmd: string; args: unknown };

let calls: Call[];
let answer: (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

beforeEach(() => {
  calls = [];
  answer = () => Promise.resolve(null);
  const shell: ShellInternals = {
    invoke: (cmd, args = {}) => {
      calls.push({ cmd, args });
      return answer(cmd, args);
    },
    transformCallback: vi.fn(() => 1),
    unregisterCallback: vi.fn(),
    localFileBase: 'http://127.0.0.1:1/k/',
    windowLabel: 'main',
  };
  window.__TOVRIN_INTERNALS__ = shell;
});

afterEach(() => {
  delete window.__TOVRIN_INTERNALS__;
});

describe('command wrappers', () => {
  it.each([
    ['readMarkdownFile', () => bridge.readMarkdownFile('/a.md'), 'read_markdown_file', { path: '/a.md' }],
    ['writeFile', () => bridge.writeFile('/a.md', 'x'), 'write_file', { path: '/a.md', content: 'x' }],
    ['writeFile, checked', () => bridge.writeFile('/a.md', 'x', '1:2:3:4'), 'write_file', { path: '/a.md', content: 'x', expected: '1:2:3:4' }],
    ['writeFile, unchecked', () => bridge.writeFile('/a.md', 'x', null), 'write_file', { path: '/a.md', content: 'x', expected: null }],
    ['scanTree', () => bridge.scanTree('/r'), 'scan_tree', { root: '/r' }],
    ['watchPath', () => bridge.watchPath('/a.md'), 'watch_path', { path: '/a.md' }],
    ['checkIsDir', () => bridge.checkIsDir('/r'), 'is_dir', { path: '/r' }],
    ['setWindowAlpha', () => bridge.setWindowAlpha(0.5), 'set_window_alpha', { alpha: 0.5 }],
    ['deleteFileToTrash', () => bridge.deleteFileToTrash('/a'), 'delete_file_to_trash', { path: '/a' }],
    ['renameFile', () => bridge.renameFile('/a', '/b'), 'rename_file', { oldPath: '/a', newPath: '/b' }],
    ['revealInFinder', () => bridge.revealInFinder('/a'), 'reveal_in_finder', { path: '/a' }],
    ['convertDocHtml', () => bridge.convertDocHtml('/a.doc'), 'convert_doc_html', { path: '/a.doc' }],
    ['takePendingOpenFiles', () => bridge.takePendingOpenFiles(), 'take_pending_open_files', {}],
    ['takeInterruptedSaves', () => bridge.takeInterruptedSaves(), 'take_interrupted_saves', {}],
  ])('%s names its command and builds the argument object', async (_name, call, cmd, args) => {
    await call();
    expect(calls).toEqual([{ cmd, args }]);
  });

  it('takes the interrupted saves as they are answered, leaving out what is not one', async () => {
    const save = { path: '/w/a.md', content: 'new\r\n', identity: '2049:7:3:1' };
    answer = () => Promise.resolve([save, { path: '/w/b.md', content: 5, identity: '' }, null, { path: '', content: '', identity: '' }]);
    expect(await bridge.takeInterruptedSaves()).toEqual([save]);
    answer = () => Promise.resolve(null);
    expect(await bridge.takeInterruptedSaves()).toEqual([]);
  });

  it.each([
    ['UTF-8', [0x68, 0xc3, 0xa9, 0x21], { text: 'hé!', notUtf8: false, bom: false }],
    ['UTF-8 after a BOM', [0xef, 0xbb, 0xbf, 0x68, 0xc3, 0xa9], { text: 'hé', notUtf8: false, bom: true }],
    ['Latin-1', [0x63, 0x61, 0x66, 0xe9, 0x0a], { text: 'caf\uFFFD\n', notUtf8: true, bom: false }],
    ['a BOM, then an invalid byte', [0xef, 0xbb, 0xbf, 0x68, 0xff], { text: 'h\uFFFD', notUtf8: true, bom: true }],
    ['nothing', [], { text: '', notUtf8: false, bom: false }],
  ])('decodes %s, replacing invalid bytes and dropping a leading BOM, and tells both', async (_case, bytes, want) => {
    answer = () => Promise.resolve(withIdentity(new Uint8Array(bytes), '2049:77:5:1700000000123456789'));
    expect(await bridge.readMarkdownText('/a.md')).toEqual({ ...want, cut: false, identity: '2049:77:5:1700000000123456789' });
    expect(calls).toEqual([{ cmd: 'read_markdown_file', args: { path: '/a.md', identity: true } }]);
  });

  it.each([[[]], [[0x61, 0x62, 0x05]]])('refuses an answer %j that carries no identity', async (bytes) => {
    answer = () => Promise.resolve(new Uint8Array(bytes).buffer);
    await expect(bridge.readMarkdownText('/a.md')).rejects.toMatch('identity');
  });

  it.each([
    { name: 'shorter than the bound', file: 'abc', max: 4, text: 'abc', cut: false },
    { name: 'as long as the bound', file: 'abcd', max: 4, text: 'abcd', cut: false },
    { name: 'one byte longer', file: 'abcde', max: 4, text: 'abcd', cut: true },
    { name: 'a two-byte character across the bound', file: 'abcé', max: 4, text: 'abc', cut: true },
    { name: 'a three-byte character across the bound', file: 'a中文', max: 3, text: 'a', cut: true },
    { name: 'a four-byte character across the bound', file: 'ab😀c', max: 5, text: 'ab', cut: true },
    { name: 'a character ending at the bound', file: 'a中文', max: 4, text: 'a中', cut: true },
    { name: 'a BOM and then more than the bound', file: '\uFEFFhello', max: 5, text: 'he', cut: true },
  ])('reads the start of a file $name', async ({ file, max, text, cut }) => {
    const whole = new TextEncoder().encode(file);
    answer = (_cmd, args) => Promise.resolve(withIdentity(whole.slice(0, args.maxBytes as number), '1:2:3:4'));
    expect(await bridge.readMarkdownText('/a.txt', max)).toMatchObject({ text, cut, notUtf8: false });
    // One byte more than the bound tells whether the file goes on.
    expect(calls).toEqual([{ cmd: 'read_markdown_file', args: { path: '/a.txt', maxBytes: max + 1, identity: true } }]);
  });

  it('passes a rejection through unchanged, error record or plain text', async () => {
    const record = { code: 'binaryFile' };
    answer = () => Promise.reject(record);
    await expect(bridge.readMarkdownText('/a.bin')).rejects.toBe(record);
    await expect(bridge.readMarkdownFile('/a.bin')).rejects.toBe(record);
    answer = () => Promise.reject('unknown command: nope');
    await expect(bridge.checkIsDir('/a')).rejects.toBe('unknown command: nope');
  });
});

describe('dialogs', () => {
  it.each([
    ['Yes', true],
    ['No', false],
    [null, false],
  ])('confirmDialog answers %s as %s, with the default title', async (pressed, expected) => {
    answer = () => Promise.resolve(pressed);
    expect(await bridge.confirmDialog('Close?')).toBe(expected);
    expect(calls[0]).toEqual({
      cmd: 'dialog.message',
      args: { message: 'Close?', title: 'Tovrin', kind: 'warning', buttons: 'yesNo' },
    });
  });

  it.each([
    ['/picked/file.md', '/picked/file.md'],
    [null, null],
    ['', ''],
    [['/a', '/b'], null],
  ])('pickFile turns the panel answer %j into %j', async (panel, expected) => {
    answer = () => Promise.resolve(panel);
    expect(await bridge.pickFile('Open')).toBe(expected);
    expect(calls[0]).toEqual({ cmd: 'dialog.open', args: { title: 'Open', directory: false, multiple: false } });
  });

  it('pickFolder asks the panel for a folder', async () => {
    answer = () => Promise.resolve('/dir');
    expect(await bridge.pickFolder('Folder')).toBe('/dir');
    expect(calls[0].args).toEqual({ title: 'Folder', directory: true, multiple: false });
  });
});
