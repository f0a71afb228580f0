import { describe, expect, it } from 'vitest';
import { encodePathForUrl, normalizePath } from './paths';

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
