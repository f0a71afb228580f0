import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { loadJson, readText, saveJson } from './storage';

const KEY = 'test.record';
const DEFAULTS = Object.freeze({ a: 1, b: 'two', nested: { x: 1, y: 2 } });

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

// Makes reaching `localStorage` itself throw, as a page without storage access does.
function withoutStorage(fn: () => void): void {
  const descriptor = Object.getOwnPropertyDescriptor(globalThis, 'localStorage')!;
  Object.defineProperty(globalThis, 'localStorage', {
    configurable: true,
    get() {
      throw new DOMException('denied', 'SecurityError');
    },
  });
  try {
    fn();
  } finally {
    Object.defineProperty(globalThis, 'localStorage', descriptor);
  }
}

describe('loadJson', () => {
  it.each<[string, string | null, object]>([
    ['absent', null, DEFAULTS],
    ['empty text', '', DEFAULTS],
    ['not JSON', '{"a": 1,', DEFAULTS],
    ['JSON null', 'null', DEFAULTS],
    ['JSON number', '42', DEFAULTS],
    ['JSON text', '"abc"', DEFAULTS],
    ['JSON array', '[1,2]', DEFAULTS],
    ['a field replaces its default', '{"a":5}', { a: 5, b: 'two', nested: { x: 1, y: 2 } }],
    ['nested records are taken whole', '{"nested":{"x":9}}', { a: 1, b: 'two', nested: { x: 9 } }],
    ['fields of other names are laid over too', '{"c":true}', { a: 1, b: 'two', nested: { x: 1, y: 2 }, c: true }],
  ])('%s', (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(KEY, stored);
    const value = loadJson(KEY, DEFAULTS);
    expect(value).toStrictEqual(expected);
    expect(value).not.toBe(DEFAULTS);
  });

  it('keeps a stored "__proto__" field a plain field', () => {
    localStorage.setItem(KEY, '{"__proto__":{"polluted":true},"a":2}');
    const value = loadJson(KEY, DEFAULTS) as Record<string, unknown>;
    expect(value.a).toBe(2);
    expect(Object.getPrototypeOf(value)).toBe(Object.prototype);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('gives the defaults when storage cannot be read', () => {
    localStorage.setItem(KEY, '{"a":5}');
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('unavailable');
    });
    expect(loadJson(KEY, DEFAULTS)).toStrictEqual(DEFAULTS);
    expect(readText(KEY)).toBeNull();
  });

  it('gives the defaults when storage cannot be reached', () => {
    withoutStorage(() => {
      expect(loadJson(KEY, DEFAULTS)).toStrictEqual(DEFAULTS);
    });
  });
});

describe('saveJson', () => {
  it('stores the JSON text, which loadJson reads back', () => {
    saveJson(KEY, { a: 3, b: 'x', nested: { z: 0 } });
    expect(localStorage.getItem(KEY)).toBe('{"a":3,"b":"x","nested":{"z":0}}');
    expect(loadJson(KEY, DEFAULTS)).toStrictEqual({ a: 3, b: 'x', nested: { z: 0 } });
  });

  it.each<[string, () => void, unknown]>([
    ['storage full', () => {
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
        throw new DOMException('full', 'QuotaExceededError');
      });
    }, { a: 1 }],
    ['a value JSON cannot write', () => {}, { big: 1n }],
  ])('ignores a failure: %s', (_name, arrange, value) => {
    localStorage.setItem(KEY, '"before"');
    arrange();
    expect(() => saveJson(KEY, value)).not.toThrow();
    expect(localStorage.getItem(KEY)).toBe('"before"');
  });

  it('ignores unreachable storage', () => {
    withoutStorage(() => {
      expect(() => saveJson(KEY, { a: 1 })).not.toThrow();
    });
  });
});
