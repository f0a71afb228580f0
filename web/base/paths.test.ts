import { describe, expect, it } from 'vitest';
import { encodePathForUrl, fileDirOf, normalizePath, pathTextOfBytes } from './paths';

describe('normalizePath', () => {
  it.each([
    ['/docs/a/../img/x.png', '/docs/img/x.png'],
    ['/a/../../../x.png', '/x.png'],
    ['..', '/'],
    ['', '/'],
    ['/', '/'],
    ['//a//b/', '/a/b'],
    ['a/./b/.', '/a/b'],
    ['/a/b/..', '/a'],
    ['/a/.../b', '/a/.../b'],
    ['/文档/./图.png', '/文档/图.png'],
  ])('%j -> %j', (input, expected) => {
    expect(normalizePath(input)).toBe(expected);
  });
});

describe('fileDirOf', () => {
  it.each([
    ['/w/src/a.py', '/w/src'],
    ['/a.md', '/'],
    [null, ''],
  ])('the folder of %j is %j', (path, folder) => {
    expect(fileDirOf(path)).toBe(folder);
  });
});

describe('encodePathForUrl', () => {
  it.each([
    ['/docs/a b.png', '%2Fdocs%2Fa%20b.png'],
    ['/文档/图.png', '%2F%E6%96%87%E6%A1%A3%2F%E5%9B%BE.png'],
    ['/d/\ud83d\ude00.png', '%2Fd%2F%F0%9F%98%80.png'],
    // A name that is not UTF-8 (each odd byte escaped as U+DC00 + byte) gives
    // the bytes themselves; its look-alike with U+FFFD gives U+FFFD's bytes.
    ['/d/a\udcff.png', '%2Fd%2Fa%FF.png'],
    ['/d/a\ufffd.png', '%2Fd%2Fa%EF%BF%BD.png'],
    ['/d\udcfe\udcfe/x\udce9', '%2Fd%FE%FE%2Fx%E9'],
    ['/d/a\\udcff.png', '%2Fd%2Fa%5Cudcff.png'],
    // Lone surrogates that are no escaped byte name no file.
    ['/d/a\ud800.png', '%2Fd%2Fa%00.png'],
    ['/d/a\udc41.png', '%2Fd%2Fa%00.png'],
    ['/d/\ud83d', '%2Fd%2F%00'],
  ])('%j -> %j', (input, expected) => {
    expect(encodePathForUrl(input)).toBe(expected);
  });
});

describe('pathTextOfBytes', () => {
  // [case, bytes, text]: odd bytes become U+DC00 + byte, as the command bridge writes them.
  it.each<[string, number[], string]>([
    ['plain UTF-8', [0x2f, 0x61, 0xe4, 0xb8, 0xad, 0x2e, 0x6d, 0x64], '/a\u4e2d.md'],
    ['a lone byte beside its look-alike', [0x61, 0xff, 0x00, 0x61, 0xef, 0xbf, 0xbd], 'a\udcff\u0000a\ufffd'],
    ['a sequence cut short', [0x62, 0xe4, 0xb8], 'b\udce4\udcb8'],
    ['an encoded surrogate, an overlong form, a code point past U+10FFFF', [0xed, 0xa0, 0x80, 0xc0, 0xaf, 0xf4, 0x90, 0x80, 0x80],
      '\udced\udca0\udc80\udcc0\udcaf\udcf4\udc90\udc80\udc80'],
    ['four bytes after an odd one', [0xfe, 0xf0, 0x9f, 0x98, 0x80], '\udcfe\u{1f600}'],
  ])('%s', (_case, bytes, text) => {
    expect(pathTextOfBytes(Uint8Array.from(bytes))).toBe(text);
  });
});
