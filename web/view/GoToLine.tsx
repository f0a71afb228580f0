// The bar that asks for a line number and hands it to the document view. It
// exists only while open: closing it throws away what was typed.

import { useEffect, useRef, type KeyboardEvent } from 'react';
import { useI18n } from '../base/i18n';

export interface GoToLineProps {
  /** Asked for a line; only whole numbers above 0 reach it. */
  onGo: (line: number) => void;
  onClose: () => void;
}

/**
 * The line number in `text`: the leading base-10 digits after optional
 * whitespace and sign, anything after them ignored ("12abc" is 12). Null when
 * there is no such number or it is not above 0.
 */
export function parseLineNumber(text: string): number | null {
  const line = Number.parseInt(text, 10);
  return Number.isFinite(line) && line > 0 ? line : null;
}

export function GoToLine({ onGo, onClose }: GoToLineProps) {
  const { t } = useI18n();
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    inputRef.current?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      const line = parseLineNumber(event.currentTarget.value);
      if (line !== null) onGo(line);
      onClose();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      onClose();
    }
  };

  return (
    <div className="goto-line">
      <span className="goto-line-label">{t.goToLine.label}</span>
      <input
        ref={inputRef}
        className="goto-line-input"
        placeholder={t.goToLine.placeholder}
        spellCheck={false}
        inputMode="numeric"
        onKeyDown={onKeyDown}
        onBlur={onClose}
      />
    </div>
  );
}
