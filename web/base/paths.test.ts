import { describe, expect, it } from 'vitest';
import { normalizePath } from './paths';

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
