import { describe, expect, it } from 'vitest';
import { KEPT_RENDERS, RenderCache } from './renderCache';

const request = (content: string, extra: Record<string, string> = {}) => ({ kind: 'markdown', content, fileDir: '/', uiLang: 'en' as const, ...extra });
const piece = (html: string) => ({ html, lines: null });

describe('RenderCache', () => {
  it('answers only the same request, down to its folder, language and highlighter language', () => {
    const cache = new RenderCache();
    cache.put(request('# a'), [piece('<h1>a</h1>')]);
    expect(cache.get(request('# a'))).toEqual([piece('<h1>a</h1>')]);
    for (const other of [request('# b'), request('# a', { fileDir: '/x' }), request('# a', { uiLang: 'zh' }), request('# a', { kind: 'code' }), request('# a', { language: 'js' })]) {
      expect(cache.get(other)).toBeUndefined();
    }
  });

  it(`keeps the ${KEPT_RENDERS} renders used last, as many as the tabs whose contents stay loaded`, () => {
    const cache = new RenderCache();
    for (let i = 0; i < KEPT_RENDERS; i++) cache.put(request(String(i)), [piece(String(i))]);
    cache.get(request('0'));
    cache.put(request('new'), [piece('new')]);
    expect(cache.get(request('1'))).toBeUndefined();
    expect(cache.keptContents()).toEqual(['2', '3', '4', '5', '6', '7', '0', 'new']);
  });

  it('drops the oldest renders beyond the size bound and never keeps one larger than it', () => {
    const cache = new RenderCache(8, 10);
    cache.put(request('a'), [piece('aaaa')]);
    cache.put(request('b'), [piece('bbbb')]);
    cache.put(request('c'), [{ html: '', lines: ['cc', 'cc'] }]);
    expect(cache.keptContents()).toEqual(['b', 'c']);
    cache.put(request('huge'), [piece('x'.repeat(11))]);
    expect(cache.keptContents()).toEqual(['b', 'c']);
    // A new render of the same request replaces the old one.
    cache.put(request('b'), [piece('b2')]);
    expect(cache.keptContents()).toEqual(['c', 'b']);
    expect(cache.get(request('b'))).toEqual([piece('b2')]);
  });
});
