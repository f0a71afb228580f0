// Switching a document between view and edit keeps the reader's place. While
// the view or the editor shows the active document it says which line of the
// text stands at the top; the switch asks it just before the other takes
// over, and the other starts there.

type TopLine = () => number | null;

let shown: TopLine | null = null;

/** Says, while the caller shows the active document, which line (from 1) is at its top; the returned function stops that. */
export function provideTopLine(topLine: TopLine): () => void {
  shown = topLine;
  return () => {
    if (shown === topLine) shown = null;
  };
}

/** The line (from 1) at the top of what shows the active document; null when nothing says. */
export function topLineShown(): number | null {
  try {
    const line = shown?.() ?? null;
    return line !== null && Number.isFinite(line) && line >= 1 ? Math.floor(line) : null;
  } catch {
    return null;
  }
}
