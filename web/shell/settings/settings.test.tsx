import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { I18nContext } from '../../base/i18n';
import { messagesFor } from '../../base/messages';
import { DEFAULT_LAYOUT } from '../prefs';
import { NumberRow, SliderRow } from './rows';
import { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';

afterEach(cleanup);

function inEnglish(children: ReactNode) {
  return (
    <I18nContext.Provider value={{ lang: 'en', t: messagesFor('en'), setLang: () => undefined }}>{children}</I18nContext.Provider>
  );
}

// A row whose value is kept the way the root keeps it: every change comes back
// as the new value.
function NumberHarness({ start, min, max, step, calls }: { start: number; min: number; max: number; step: number; calls: number[] }) {
  const [value, setValue] = useState(start);
  return (
    <NumberRow
      label="n"
      unit="px"
      value={value}
      min={min}
      max={max}
      step={step}
      onChange={(n) => {
        calls.push(n);
        setValue(n);
      }}
    />
  );
}

type Step = string | 'Enter' | 'Escape' | 'blur';

/** Types `text` one character at a time, as the field's edits arrive. */
function typing(text: string): Step[] {
  return Array.from(text, (_, i) => text.slice(0, i + 1));
}

describe('NumberRow', () => {
  it.each<[string, { start: number; min: number; max: number; step: number }, Step[], number[], string]>([
    ['a two-digit value below the range tens is typed whole', { start: 15, min: 12, max: 24, step: 1 }, [...typing('18')], [18], '18'],
    ['a number above the range is clamped on Enter', { start: 15, min: 0, max: 40, step: 1 }, [...typing('50'), 'Enter'], [5, 40], '40'],
    ['a number below the range is clamped when the focus leaves', { start: 15, min: 12, max: 24, step: 1 }, ['', '1', 'blur'], [12], '12'],
    ['a fraction in range takes effect at once', { start: 0.92, min: 0.7, max: 1.3, step: 0.02 }, [...typing('0.75')], [0.7, 0.75], '0.75'],
    ['a number is not rounded to the step', { start: 15, min: 12, max: 24, step: 1 }, [...typing('13.5'), 'Enter'], [13, 13.5], '13.5'],
    ['a cleared field changes nothing and shows the value again', { start: 15, min: 0, max: 40, step: 1 }, ['', 'blur'], [], '15'],
    ['text that is no number changes nothing', { start: 15, min: 0, max: 40, step: 1 }, ['-', 'Enter'], [], '15'],
    ['Escape after 99 in a 0–40 row puts back the value the editing began with', { start: 20, min: 0, max: 40, step: 1 }, [...typing('99'), 'Escape'], [9, 20], '20'],
    ['a blur after Escape changes nothing more', { start: 20, min: 0, max: 40, step: 1 }, [...typing('99'), 'Escape', 'blur'], [9, 20], '20'],
    ['Escape goes back only to the value last committed', { start: 20, min: 0, max: 40, step: 1 }, [...typing('30'), 'Enter', '5', 'Escape'], [3, 30, 5, 30], '30'],
    ['Escape after a blur keeps the committed clamp', { start: 20, min: 0, max: 40, step: 1 }, [...typing('99'), 'blur', 'Escape'], [9, 40], '40'],
    ['Escape without an edit changes nothing', { start: 20, min: 0, max: 40, step: 1 }, ['Escape'], [], '20'],
    ['Escape in a cleared field shows the value again', { start: 20, min: 0, max: 40, step: 1 }, ['', 'Escape'], [], '20'],
  ])('%s', (_name, range, steps, expectedCalls, expectedText) => {
    const calls: number[] = [];
    const { container } = render(<NumberHarness {...range} calls={calls} />);
    const input = container.querySelector('input')!;
    input.focus();
    for (const step of steps) {
      if (step === 'Enter' || step === 'Escape') fireEvent.keyDown(input, { key: step });
      else if (step === 'blur') fireEvent.blur(input);
      else fireEvent.change(input, { target: { value: step } });
    }
    expect(calls).toEqual(expectedCalls);
    expect(input.value).toBe(expectedText);
  });

  it('shows a new value from outside in the field', () => {
    const { container, rerender } = render(<NumberRow label="n" unit="px" value={15} min={0} max={40} step={1} onChange={vi.fn()} />);
    const input = container.querySelector('input')!;
    expect(input.value).toBe('15');
    rerender(<NumberRow label="n" unit="px" value={25} min={0} max={40} step={1} onChange={vi.fn()} />);
    expect(input.value).toBe('25');
    expect([input.min, input.max, input.step, input.getAttribute('spellcheck')]).toEqual(['0', '40', '1', 'false']);
  });
});

describe('SliderRow', () => {
  it.each([
    [0.3, '30%'],
    [1, '100%'],
    [0.555, '56%'],
    [0.874, '87%'],
  ])('shows %s as %s', (value, text) => {
    const { container } = render(<SliderRow label="a" value={value} min={0.3} max={1} step={0.01} onChange={vi.fn()} />);
    expect(container.querySelector('.settings-percent')!.textContent).toBe(text);
  });

  it('hands each slider position over as a number', () => {
    const onChange = vi.fn();
    const { container } = render(<SliderRow label="a" value={1} min={0.3} max={1} step={0.01} onChange={onChange} />);
    fireEvent.change(container.querySelector('input')!, { target: { value: '0.42' } });
    expect(onChange).toHaveBeenCalledWith(0.42);
  });
});

function dialogProps(overrides: Partial<SettingsDialogProps> = {}): SettingsDialogProps {
  return {
    layout: { ...DEFAULT_LAYOUT },
    onChange: vi.fn(),
    onReset: vi.fn(),
    onClose: vi.fn(),
    skin: 'neat',
    onSkinChange: vi.fn(),
    themeMode: 'light',
    onThemeChange: vi.fn(),
    windowAlpha: 1,
    onWindowAlphaChange: vi.fn(),
    ...overrides,
  };
}

describe('SettingsDialog', () => {
  it('lists its rows in order with the current values, and focuses the panel', () => {
    const props = dialogProps({ skin: 'typora', themeMode: 'dark', windowAlpha: 0.5, layout: { ...DEFAULT_LAYOUT, gutterLeft: 20 } });
    const { container, getByRole } = render(inEnglish(<SettingsDialog {...props} />));
    const panel = getByRole('dialog', { name: 'Settings' });
    expect(document.activeElement).toBe(panel);
    const rows = Array.from(container.querySelectorAll('.settings-row'), (row) => {
      const label = row.querySelector('.settings-label')!.textContent;
      const active = row.querySelector('.settings-seg .active')?.textContent;
      const field = row.querySelector<HTMLInputElement>('.settings-input')?.value;
      const percent = row.querySelector('.settings-percent')?.textContent;
      return `${label}: ${active ?? field ?? percent}`;
    });
    expect(rows).toEqual([
      'Style: Typora',
      'Appearance: Dark',
      'Base font size: 15',
      'Gutter to left edge: 20',
      'Gutter to divider: 0',
      'Code font size: 0.92',
      'Gutter to divider: 14',
      'Window opacity: 50%',
      'Divider to content: 14',
      'Content side padding: 25',
    ]);
    expect(Array.from(container.querySelectorAll('.settings-group'), (g) => g.textContent)).toEqual([
      'Theme',
      'Edit Mode',
      'View Mode',
      'General',
    ]);
  });

  it('closes on Escape without the key reaching the window', () => {
    const props = dialogProps();
    const seen = vi.fn();
    window.addEventListener('keydown', seen);
    try {
      const { getByRole } = render(inEnglish(<SettingsDialog {...props} />));
      fireEvent.keyDown(getByRole('dialog'), { key: 'Escape' });
      expect(props.onClose).toHaveBeenCalledTimes(1);
      expect(seen).not.toHaveBeenCalled();
    } finally {
      window.removeEventListener('keydown', seen);
    }
  });

  it('on Escape in a number being typed, closes with the value that stood before the typing', () => {
    const changes: Partial<SettingsDialogProps['layout']>[] = [];
    const onClose = vi.fn();
    function Kept() {
      const [layout, setLayout] = useState({ ...DEFAULT_LAYOUT, gutterLeft: 20 });
      const onChange = (fields: Partial<SettingsDialogProps['layout']>) => {
        changes.push(fields);
        setLayout((current) => ({ ...current, ...fields }));
      };
      return <SettingsDialog {...dialogProps({ layout, onChange, onClose })} />;
    }
    const { container } = render(inEnglish(<Kept />));
    const gutter = container.querySelectorAll<HTMLInputElement>('.settings-input')[1];
    gutter.focus();
    for (const typed of typing('99')) fireEvent.change(gutter, { target: { value: typed } });
    fireEvent.keyDown(gutter, { key: 'Escape' });
    expect(changes).toEqual([{ gutterLeft: 9 }, { gutterLeft: 20 }]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on a press on the backdrop, never on one inside the panel', () => {
    const props = dialogProps();
    const { container, getByRole } = render(inEnglish(<SettingsDialog {...props} />));
    fireEvent.mouseDown(getByRole('dialog'));
    fireEvent.mouseDown(container.querySelector('.settings-row')!);
    expect(props.onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(container.querySelector('.settings-backdrop')!);
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it('hands each change to its operation', () => {
    const props = dialogProps();
    const { container, getByText } = render(inEnglish(<SettingsDialog {...props} />));
    act(() => getByText('Newsprint').click());
    act(() => getByText('System').click());
    fireEvent.change(container.querySelectorAll<HTMLInputElement>('.settings-input')[4], { target: { value: '20' } });
    act(() => getByText('Reset').click());
    act(() => getByText('Done').click());
    act(() => container.querySelector<HTMLButtonElement>('.settings-close')!.click());
    expect(props.onSkinChange).toHaveBeenCalledWith('newsprint');
    expect(props.onThemeChange).toHaveBeenCalledWith('system');
    expect(props.onChange).toHaveBeenCalledWith({ gutterGapRightView: 20 });
    expect(props.onReset).toHaveBeenCalledTimes(1);
    expect(props.onClose).toHaveBeenCalledTimes(2);
  });
});
