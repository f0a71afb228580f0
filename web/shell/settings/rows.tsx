// The rows of the settings dialog: a choice among a few options, a number with
// its unit, and a slider shown as a percentage.

import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
}

export interface SegmentedRowProps<T extends string> {
  label: string;
  value: T;
  options: ReadonlyArray<SegmentedOption<T>>;
  onChange: (value: T) => void;
}

export function SegmentedRow<T extends string>({ label, value, options, onChange }: SegmentedRowProps<T>) {
  return (
    <div className="settings-row">
      <span className="settings-label">{label}</span>
      <div className="settings-seg" role="group" aria-label={label}>
        {options.map((option) => (
          <button
            key={option.value}
            type="button"
            className={option.value === value ? 'active' : undefined}
            aria-pressed={option.value === value}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        ))}
      </div>
    </div>
  );
}

/** The number a field's text holds, or null when it holds none (empty, "-", "1e"). */
export function parseDecimal(text: string): number | null {
  if (!/^\s*[+-]?(?:\d+\.?\d*|\.\d+)\s*$/.test(text)) return null;
  return Number(text);
}

const clamp = (n: number, min: number, max: number) => Math.min(max, Math.max(min, n));

export interface NumberRowProps {
  label: string;
  unit: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
}

/**
 * A number field. A typed number takes effect at once only when it lies in the
 * range: clamping on every keystroke would turn the "1" of "18" into the
 * minimum 12 before the "8" arrives. The field is clamped and rewritten when it
 * is committed (Enter, or the focus leaving it); a field left without a number
 * shows the value again and changes nothing. Escape gives up the edit: the
 * value goes back to what it was when the editing began, since the prefixes
 * typed so far may already have taken effect ("9" of "99").
 */
export function NumberRow({ label, unit, value, min, max, step, onChange }: NumberRowProps) {
  const [text, setText] = useState(() => String(value));
  // The field's text as last set, and the value when the current editing began
  // (null while there is none): read by a handler that runs before the next
  // draw, such as the blur of a dialog closed by that very Escape.
  const shownText = useRef(text);
  const editStart = useRef<number | null>(null);
  const show = (next: string) => {
    shownText.current = next;
    setText(next);
  };

  // A value from outside (reset, a committed clamp) rewrites the field; the
  // value the field's own text already stands for leaves the typing alone
  // ("13." must not lose its point).
  useEffect(() => {
    if (parseDecimal(shownText.current) !== value) show(String(value));
  }, [value]);

  const edit = (typed: string) => {
    if (editStart.current === null) editStart.current = value;
    show(typed);
    const n = parseDecimal(typed);
    if (n !== null && n >= min && n <= max && n !== value) onChange(n);
  };

  const commit = () => {
    editStart.current = null;
    const n = parseDecimal(shownText.current);
    if (n === null) {
      show(String(value));
      return;
    }
    const clamped = clamp(n, min, max);
    show(String(clamped));
    if (clamped !== value) onChange(clamped);
  };

  const giveUp = () => {
    const start = editStart.current;
    if (start === null) return;
    editStart.current = null;
    show(String(start));
    if (start !== value) onChange(start);
  };

  // Escape goes on to the dialog, which closes.
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') commit();
    else if (event.key === 'Escape') giveUp();
  };

  return (
    <label className="settings-row">
      <span className="settings-label">{label}</span>
      <span className="settings-control">
        <input
          className="settings-input"
          type="number"
          inputMode="decimal"
          spellCheck={false}
          min={min}
          max={max}
          step={step}
          value={text}
          onChange={(event) => edit(event.target.value)}
          onKeyDown={onKeyDown}
          onBlur={commit}
        />
        <span className="settings-unit">{unit}</span>
      </span>
    </label>
  );
}

export interface SliderRowProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  onChange: (value: number) => void;
}

/** The value as a whole percentage: 0.3 shows "30%". */
export const percentText = (value: number) => `${Math.round(value * 100)}%`;

export function SliderRow({ label, value, min, max, step, onChange }: SliderRowProps) {
  return (
    <label className="settings-row">
      <span className="settings-label">{label}</span>
      <span className="settings-control">
        <input
          className="settings-slider"
          type="range"
          min={min}
          max={max}
          step={step}
          value={value}
          onChange={(event) => onChange(Number(event.target.value))}
        />
        <span className="settings-percent">{percentText(value)}</span>
      </span>
    </label>
  );
}
