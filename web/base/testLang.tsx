// Test helper: draws a component inside the language context of the root.

import { render } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { I18nContext } from './i18n';
import { messagesFor, type Lang } from './messages';

export function renderInLang(lang: Lang, ui: ReactElement) {
  const value = { lang, t: messagesFor(lang), setLang: () => {} };
  const wrapper = ({ children }: { children: ReactNode }) => (
    <I18nContext.Provider value={value}>{children}</I18nContext.Provider>
  );
  return render(ui, { wrapper });
}
