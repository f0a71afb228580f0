// Finding a lower-case needle in a text whatever its letter case, with the
// offsets of the text as written: what the filters mark and what the content
// search paints must be the letters that matched.

// Calls `found` with each occurrence, each search starting where the last
// match ended, until `found` answers false.
function scan(text: string, needle: string, found: (start: number, end: number) => boolean): void {
  if (needle === '') return;
  const lower = text.toLowerCase();
  if (lower.length === text.length) {
    for (let at = lower.indexOf(needle); at >= 0; at = lower.indexOf(needle, at + needle.length)) {
      if (!found(at, at + needle.length)) return;
    }
    return;
  }
  // A few letters lower-case to two code units (İ gives i and a combining
  // dot), so offsets in the lower-cased text run ahead: they are mapped back.
  const origin: number[] = [];
  let folded = '';
  for (let i = 0; i < text.length; ) {
    const letter = String.fromCodePoint(text.codePointAt(i)!);
    const low = letter.toLowerCase();
    for (let j = 0; j < low.length; j++) origin.push(i);
    folded += low;
    i += letter.length;
  }
  origin.push(text.length);
  for (let at = folded.indexOf(needle); at >= 0; at = folded.indexOf(needle, at + needle.length)) {
    if (!found(origin[at], Math.max(origin[at + needle.length], origin[at] + 1))) return;
  }
}

/**
 * Calls `found` with the start and end offset in `text` of every occurrence of
 * `needle` (lower case), case aside; each search starts where the last match
 * ended, so matches never overlap.
 */
export function forEachMatch(text: string, needle: string, found: (start: number, end: number) => void): void {
  scan(text, needle, (start, end) => {
    found(start, end);
    return true;
  });
}

/** The offsets in `text` of the first occurrence of `needle` (lower case), case aside; null when none. */
export function firstMatch(text: string, needle: string): [number, number] | null {
  let match: [number, number] | null = null;
  scan(text, needle, (start, end) => {
    match = [start, end];
    return false;
  });
  return match;
}
