// How the names of files and folders are shown. A name may hold characters
// that steer the direction of the text around them: the override U+202E inside
// "evil\u202Egpj.md" makes it read "evildm.jpg", and a right-to-left name
// beside a mark (" •") or inside a sentence pulls them into its own order.
// Wherever a name or a path is shown (rows, tabs, lists, tooltips, messages,
// the banner, question boxes), its explicit direction controls are written out
// as visible marks ("[U+202E]"), and a name holding right-to-left letters is
// set apart between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL
// ISOLATE, so that it takes its own direction and leaves the rest of the line
// in order. A name without either shows exactly as it is.
//
// Only what is shown changes: the names and paths kept, compared, stored,
// written and handed to commands are always the exact ones.

/** The explicit direction controls: U+061C, U+200E, U+200F, U+202A–U+202E, U+2066–U+2069. */
const DIRECTION_CONTROL = /\p{Bidi_Control}/gu;

/**
 * Letters of the scripts written right to left (Hebrew, Arabic, Syriac,
 * Thaana, N'Ko and their neighbours, their presentation forms, and the
 * right-to-left blocks beyond the first plane): a name holding one of them
 * could reorder what stands next to it.
 */
const RIGHT_TO_LEFT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefe\u{10800}-\u{10fff}\u{1e800}-\u{1efff}]/u;

const FIRST_STRONG_ISOLATE = '\u2068';
const POP_DIRECTIONAL_ISOLATE = '\u2069';

/** One control as its visible mark: "[U+202E]". */
function controlMark(control: string): string {
  return '[U+' + control.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0') + ']';
}

/** `text` with each explicit direction control written out as its visible mark. */
export function visibleControls(text: string): string {
  return text.replace(DIRECTION_CONTROL, controlMark);
}

/**
 * The pieces of `name` as shown, cut at the offsets `cuts` of the name itself
 * (ascending, within the name): joined, they give `shownName(name)`, so a
 * mark put around a piece lands on the letters it was found at. The isolate
 * marks, when the name needs them, open the first piece and close the last.
 */
export function shownNamePieces(name: string, cuts: readonly number[]): string[] {
  const pieces: string[] = [];
  let from = 0;
  for (const cut of cuts) {
    pieces.push(visibleControls(name.slice(from, cut)));
    from = cut;
  }
  pieces.push(visibleControls(name.slice(from)));
  if (pieces.some((piece) => RIGHT_TO_LEFT.test(piece))) {
    pieces[0] = FIRST_STRONG_ISOLATE + pieces[0];
    pieces[pieces.length - 1] += POP_DIRECTIONAL_ISOLATE;
  }
  return pieces;
}

/** A file or folder name as it is shown: controls visible, set apart when it holds right-to-left letters. */
export function shownName(name: string): string {
  return shownNamePieces(name, [])[0];
}

/** A path as it is shown: each of its names as `shownName` shows it, between the same separators. */
export function shownPath(path: string): string {
  return path.split('/').map(shownName).join('/');
}
