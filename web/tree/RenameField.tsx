import { useEffect, useRef, type FocusEvent, type KeyboardEvent } from 'react';

/**
 * The part of `name` selected when renaming starts: the stem before the last
 * "." when there is one that is not the first character, else the whole name.
 */
export function stemRange(name: string): [number, number] {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? [0, dot] : [0, name.length];
}

/**
 * The field that takes a row's new name. Enter and losing the focus commit,
 * Escape cancels; whichever ends it first wins, so the field's own blur as it
 * goes away after Enter or Escape commits nothing more.
 */
export function RenameField({
  name,
  onCommit,
  onCancel,
}: {
  name: string;
  onCommit: (text: string) => void;
  onCancel: () => void;
}) {
  const ref = useRef<HTMLInputElement>(null);
  const ended = useRef(false);

  useEffect(() => {
    ref.current?.focus();
  }, []);

  const end = (action: () => void) => {
    if (ended.current) return;
    ended.current = true;
    action();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      const text = event.currentTarget.value;
      end(() => onCommit(text));
    } else if (event.key === 'Escape') {
      event.preventDefault();
      end(onCancel);
    }
  };

  return (
    <input
      ref={ref}
      className="tree-rename-input"
      spellCheck={false}
      defaultValue={name}
      onFocus={(event: FocusEvent<HTMLInputElement>) => event.currentTarget.setSelectionRange(...stemRange(name))}
      onBlur={(event) => {
        const text = event.currentTarget.value;
        end(() => onCommit(text));
      }}
      onKeyDown={onKeyDown}
      onClick={(event) => event.stopPropagation()}
    />
  );
}
