import { act, render, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nContext, useI18n, useI18nValue, type I18nValue } from './i18n';
import { messagesFor, type Lang } from './messages';

afterEach(() => vi.restoreAllMocks());

describe('useI18n', () => {
  it('fails outside the provider with its fixed message', () => {
    // React reports the failure on the console and as a window error; keep both quiet.
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const quiet = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener('error', quiet);
    try {
      expect(() => renderHook(() => useI18n())).toThrow('useI18n 必须在 I18nContext.Provider 内使用');
    } finally {
      window.removeEventListener('error', quiet);
    }
  });

  it('gives the provided value', () => {
    const value: I18nValue = { lang: 'en', t: messagesFor('en'), setLang: () => {} };
    const { result } = renderHook(() => useI18n(), {
      wrapper: ({ children }) => <I18nContext.Provider value={value}>{children}</I18nContext.Provider>,
    });
    expect(result.current).toBe(value);
  });
});

describe('the root provider', () => {
  function Label() {
    const { t, setLang } = useI18n();
    return (
      <button type="button" onClick={() => setLang('en')}>
        {t.panelTabs.empty}
      </button>
    );
  }

  function Root({ seen }: { seen: I18nValue[] }) {
    const [lang, setLang] = useState<Lang>('zh');
    const [, setTick] = useState(0);
    const value = useI18nValue(lang, setLang);
    seen.push(value);
    return (
      <I18nContext.Provider value={value}>
        <Label />
        <span data-testid="tick" onClick={() => setTick((n) => n + 1)} />
      </I18nContext.Provider>
    );
  }

  it('makes a new value only when the language changes, and every reader follows it', () => {
    const seen: I18nValue[] = [];
    const { getByRole, getByTestId } = render(<Root seen={seen} />);
    expect(getByRole('button').textContent).toBe('暂无打开的文件');

    act(() => getByTestId('tick').click());
    expect(seen.length).toBe(2);
    expect(seen[1]).toBe(seen[0]);

    act(() => getByRole('button').click());
    expect(getByRole('button').textContent).toBe('No open files');
    const last = seen[seen.length - 1];
    expect(last).not.toBe(seen[0]);
    expect(last.lang).toBe('en');
    expect(last.t).toBe(messagesFor('en'));
  });
});
