import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopOf } from './platformTexts';
import { loadOn } from './testPlatform';

describe('the desktop the texts name', () => {
  it.each([
    ['MacIntel', 'mac'],
    ['Linux x86_64', 'other'],
    ['', 'other'],
  ])('%j is %s', (platform, want) => {
    expect(desktopOf(platform)).toBe(want);
  });
});

describe('the converter a failed .doc conversion names', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    vi.resetModules();
  });

  it.each([
    ['MacIntel', 'zh', '调用 textutil 失败'],
    ['MacIntel', 'en', 'Failed to invoke textutil'],
    ['Linux x86_64', 'zh', '调用 wvWare 失败'],
    ['Linux x86_64', 'en', 'Failed to invoke wvWare'],
  ])('on %s in %s: %s', async (platform, lang, text) => {
    const { messagesFor, formatError } = await loadOn(platform, async () => ({ ...(await import('./messages')), ...(await import('./errors')) }));
    expect(messagesFor(lang).errors.textutilFailed).toBe(text);
    expect(formatError({ code: 'textutilFailed', detail: 'No such file or directory' }, messagesFor(lang))).toBe(text + ': No such file or directory');
  });
});
