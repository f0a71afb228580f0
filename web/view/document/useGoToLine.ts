// Go to line: the numbered line is brought in (with the screen around it),
// landed on in the middle of the pane and flashed. A line whose piece has not
// come from the worker yet is gone to when it comes. A request older than the
// view belongs to another document.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { findCodeLine } from '../documentDom';
import type { GoToLineTarget } from '../types';
import type { DocumentParts } from './parts';
import type { Shown } from './useRender';

/** How long a line reached by go to line stays marked. */
export const LINE_FLASH_MS = 1200;
/** Lines inserted beyond a go-to-line target, so that it can stand in the middle. */
export const GOTO_LOOKAHEAD = 30;

/** Whether a go-to-line request was already there when the view was made. */
function sameTarget(a: GoToLineTarget | null, b: GoToLineTarget | null): boolean {
  return a !== null && b !== null && a.line === b.line && a.ts === b.ts;
}

export function useGoToLine(parts: DocumentParts, shown: Shown, gotoLine: GoToLineTarget | null): void {
  const gotoAtStart = useRef(gotoLine);
  // A go-to-line target whose line had not come from the worker yet.
  const waitingLine = useRef<GoToLineTarget | null>(null);
  const flashTimers = useRef(new Set<ReturnType<typeof setTimeout>>());

  const goToLine = (target: GoToLineTarget) => {
    const pane = parts.pane.current;
    const container = parts.container.current;
    if (!pane || !container) return;
    // A numbered view brings the line in (a line past its bound: the note
    // that says so), leaving out the lines between when they are many.
    const numbered = shown.lines !== null;
    const line = numbered ? (parts.lineView.current?.reach(target.line, GOTO_LOOKAHEAD) ?? null) : findCodeLine(container, target.line);
    // Lines still to come or still going in may hold it.
    waitingLine.current = !line && numbered ? target : null;
    if (!line) return;
    parts.layout().land(line, { block: 'center', smooth: false });
    line.classList.add('code-line-flash');
    const timer = setTimeout(() => {
      flashTimers.current.delete(timer);
      line.classList.remove('code-line-flash');
    }, LINE_FLASH_MS);
    flashTimers.current.add(timer);
  };
  parts.more.set('goToLine', () => {
    if (waitingLine.current) goToLine(waitingLine.current);
  });

  useLayoutEffect(() => {
    waitingLine.current = null;
    if (!gotoLine || sameTarget(gotoLine, gotoAtStart.current)) return;
    goToLine(gotoLine);
  }, [gotoLine, shown.lines]);

  useEffect(() => {
    const timers = flashTimers.current;
    return () => {
      for (const flash of timers) clearTimeout(flash);
      timers.clear();
    };
  }, []);
}
