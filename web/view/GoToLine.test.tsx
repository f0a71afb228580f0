import { cleanup, fireEvent } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { renderInLang } from '../base/testLang';
import { GoToLine } from './GoToLine';

afterEach(cleanup);

function open(lang: Lang = 'en') {
  const onGo = vi.fn();
  const onClose = vi.fn();
  renderInLang(lang, <GoToLine onGo={onGo} onClose={onClose} />);
  const input = document.querySelector<HTMLInputElement>('.goto-line > input.goto-line-input')!;
  return { onGo, onClose, input };
}

describe('GoToLine', () => {
  it.each<[Lang, string, string]>([
    ['en', 'Line', 'Go to line…'],
    ['zh', '行号', '跳到行…'],
  ])('in %s shows its label and a focused numeric field', (lang, label, placeholder) => {
    const { input } = open(lang);
    expect(document.querySelector('.goto-line > span.goto-line-label')?.textContent).toBe(label);
    expect(input.placeholder).toBe(placeholder);
    expect(input.getAttribute('spellcheck')).toBe('false');
    expect(input.getAttribute('inputmode')).toBe('numeric');
    expect(document.activeElement).toBe(input);
  });

  it.each<[string, number | null]>([
    ['4000', 4000],
    [' 12abc', 12],
    ['+7', 7],
    ['007', 7],
    ['3.9', 3],
    ['abc', null],
    ['0', null],
    ['-3', null],
    ['', null],
    ['9'.repeat(400), null],
  ])('Enter on %j asks for line %s and closes the bar', (text, line) => {
    const { onGo, onClose, input } = open();
    fireEvent.change(input, { target: { value: text } });
    const event = fireEvent.keyDown(input, { key: 'Enter' });
    expect(event).toBe(false);
    expect(onGo.mock.calls).toEqual(line === null ? [] : [[line]]);
    expect(onClose).toHaveBeenCalled();
    if (line !== null) expect(onGo.mock.invocationCallOrder[0]).toBeLessThan(onClose.mock.invocationCallOrder[0]);
  });

  it.each<[string, (input: HTMLInputElement) => void]>([
    ['Escape', (input) => expect(fireEvent.keyDown(input, { key: 'Escape' })).toBe(false)],
    ['losing the focus', (input) => fireEvent.blur(input)],
  ])('%s closes the bar without asking for a line', (_case, leave) => {
    const { onGo, onClose, input } = open();
    fireEvent.change(input, { target: { value: '12' } });
    leave(input);
    expect(onGo).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('other keys neither close the bar nor lose their default', () => {
    const { onGo, onClose, input } = open();
    expect(fireEvent.keyDown(input, { key: '5' })).toBe(true);
    expect(onGo).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });
});
