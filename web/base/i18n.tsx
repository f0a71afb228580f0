// The interface language as seen by every component: the root provides it once
// around the whole window, components read it with `useI18n`.

import { createContext, useContext, useMemo } from 'react';
import { messagesFor, type Lang, type MessageTable } from './messages';

export interface I18nValue {
  lang: Lang;
  t: MessageTable;
  setLang: (lang: Lang) => void;
}

export const I18nContext = createContext<I18nValue | null>(null);

export const OUTSIDE_PROVIDER_MESSAGE = 'useI18n 必须在 I18nContext.Provider 内使用';

/** The current language, its table and the switch; only inside the provider. */
export function useI18n(): I18nValue {
  const value = useContext(I18nContext);
  if (value === null) throw new Error(OUTSIDE_PROVIDER_MESSAGE);
  return value;
}

/**
 * The provider's value for the root. A new value is made only when the language
 * changes (a state setter keeps its identity), so components redraw exactly then.
 */
export function useI18nValue(lang: Lang, setLang: (lang: Lang) => void): I18nValue {
  return useMemo(() => ({ lang, t: messagesFor(lang), setLang }), [lang, setLang]);
}
