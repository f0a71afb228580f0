// Quick open's list and scoring: the open folder's files in one flat list, a
// greedy fuzzy score of a name against the typed query, and the best results.

import type { FileNode } from '../base/types';
import { PAGE_PACE, SLICE_MS, type Pace } from './turns';

/** At most this many results are listed. */
export const MAX_RESULTS = 50;

/** The files under `nodes`, depth first: a folder's files stand where the folder stands. */
export function flattenFiles(nodes: readonly FileNode[]): FileNode[] {
  const files: FileNode[] = [];
  const walk = (list: readonly FileNode[]) => {
    for (const node of list) {
      if (node.isDir) walk(node.children ?? []);
      else files.push(node);
    }
  };
  walk(nodes);
  return files;
}

/** The query as it is scored: lower-cased, without white space at its ends. */
export function normalQuery(query: string): string {
  return query.toLowerCase().trim();
}

// Scores already lower-cased names against one normal query.
function scorerOf(query: string): (name: string) => number {
  if (query === '') return () => 1;
  const chars = Array.from(query);
  const count = chars.length;
  return (name) => {
    let score = 0;
    let position = 0;
    let first = 0;
    for (let i = 0; i < count; i++) {
      const found = name.indexOf(chars[i], position);
      if (found < 0) return -1;
      if (i === 0) first = found;
      score += found === position ? 2 : 1;
      position = found + chars[i].length;
    }
    // A run of the whole query starts at an occurrence of its first character.
    return count === 1 || name.indexOf(query, first) >= 0 ? score + 10 : score;
  };
}

/**
 * How well `name` matches `query`: -1 when some character of the query cannot
 * be found in order, else 2 for each character that starts the name or follows
 * the previous match, 1 for any other, and 10 more when the whole query occurs
 * as one run. Each character takes its first occurrence after the previous one;
 * letter case does not matter. An empty query scores 1.
 */
export function fuzzyScore(name: string, query: string): number {
  return scorerOf(normalQuery(query))(name.toLowerCase());
}

let collator: Intl.Collator | null = null;

// The locale-aware comparison of names, made once for the page.
function compareNames(a: string, b: string): number {
  collator ??= new Intl.Collator();
  return collator.compare(a, b);
}

// What quick open needs of a file list, made once per list (the list changes
// when a folder is opened or scanned again, the query with every key): the
// lower-cased names, and each file's name as a number shared by equal names,
// so that a name is compared with the current fiftieth result only once.
interface Prepared {
  lowered: string[];
  nameIds: Int32Array;
  /** Per name number: the mark of the comparison whose verdict `beats` holds. */
  marks: Int32Array;
  beats: Uint8Array;
  /** Results by normal query, so that going back to an earlier query (Backspace) costs nothing. */
  results: Map<string, FileNode[]>;
}

const preparedLists = new WeakMap<readonly FileNode[], Prepared>();

// Makes the Prepared record of `files`, a range of the list at a time.
function preparing(files: readonly FileNode[]): { feed: (from: number, to: number) => void; done: () => Prepared } {
  const ids = new Map<string, number>();
  const nameIds = new Int32Array(files.length);
  const lowered: string[] = new Array(files.length);
  return {
    feed(from, to) {
      for (let index = from; index < to; index++) {
        const { name } = files[index];
        let id = ids.get(name);
        if (id === undefined) {
          id = ids.size;
          ids.set(name, id);
        }
        nameIds[index] = id;
        lowered[index] = name.toLowerCase();
      }
    },
    done: () => ({ lowered, nameIds, marks: new Int32Array(ids.size), beats: new Uint8Array(ids.size), results: new Map() }),
  };
}

function prepare(files: readonly FileNode[]): Prepared {
  let prepared = preparedLists.get(files);
  if (prepared === undefined) {
    const making = preparing(files);
    making.feed(0, files.length);
    prepared = making.done();
    preparedLists.set(files, prepared);
  }
  return prepared;
}

// How many queries' results a list keeps.
const KEPT_RESULTS = 64;

// Marks tell the verdicts of earlier comparisons apart, across calls as well.
let lastMark = 0;

interface Candidate {
  index: number;
  score: number;
}

/**
 * The files that match `query`, best first: by score, then by name in the
 * locale-aware order, then in list order; at most 50. Every file is scored,
 * but only the best 50 are kept in order while scanning, so a name is compared
 * only with the current fiftieth, never all of them sorted. A query met before
 * on the same list gives the same results again without scoring.
 */
export function quickOpenResults(files: readonly FileNode[], query: string): FileNode[] {
  const normal = normalQuery(query);
  const prepared = prepare(files);
  let results = prepared.results.get(normal);
  if (results === undefined) {
    const ranked = ranking(files, prepared, normal);
    ranked.feed(0, files.length);
    results = keep(prepared, normal, ranked.results());
  }
  return results;
}

function keep(prepared: Prepared, query: string, results: FileNode[]): FileNode[] {
  if (prepared.results.size >= KEPT_RESULTS) prepared.results.clear();
  prepared.results.set(query, results);
  return results;
}

// Ranks the files against one query, a range of the list at a time.
function ranking(
  files: readonly FileNode[],
  { lowered, nameIds, marks, beats }: Prepared,
  query: string,
): { feed: (from: number, to: number) => void; results: () => FileNode[] } {
  const score = scorerOf(query);
  const best: Candidate[] = [];
  // Whether `a` goes before `b`; the index decides last, so the order is total.
  const before = (a: Candidate, b: Candidate): boolean => {
    if (a.score !== b.score) return a.score > b.score;
    const order = compareNames(files[a.index].name, files[b.index].name);
    return order !== 0 ? order < 0 : a.index < b.index;
  };
  // The mark of comparisons with the current fiftieth; a new one when it changes.
  let mark = 0;
  const feed = (from: number, to: number) => {
    for (let index = from; index < to; index++) {
      const s = score(lowered[index]);
      if (s < 0) continue;
      if (best.length === MAX_RESULTS) {
        const last = best[MAX_RESULTS - 1];
        if (s < last.score) continue;
        if (s === last.score) {
          // A later file with the same score and name as the fiftieth never
          // beats it, and one with the same name as an earlier loser loses too.
          const id = nameIds[index];
          if (marks[id] !== mark) {
            marks[id] = mark;
            beats[id] = before({ index, score: s }, last) ? 1 : 0;
          }
          if (beats[id] === 0) continue;
        }
        best.pop();
      }
      const candidate = { index, score: s };
      let low = 0;
      let high = best.length;
      while (low < high) {
        const mid = (low + high) >> 1;
        if (before(candidate, best[mid])) high = mid;
        else low = mid + 1;
      }
      best.splice(low, 0, candidate);
      if (best.length === MAX_RESULTS) mark = ++lastMark;
    }
  };
  return { feed, results: () => best.map((candidate) => files[candidate.index]) };
}

// Files gone through between two looks at the clock.
const STEP_FILES = 2048;

/**
 * Makes quick open's first list of `files` (the empty query's) before it is
 * shown, a slice at a time, so that neither making it nor the first showing
 * holds the page long, however large the folder. Gives up when `wanted` says
 * no; a showing that comes first makes the list itself.
 */
export async function warmQuickOpenResults(
  files: readonly FileNode[],
  { wanted = () => true, nextTurn = PAGE_PACE.nextTurn, now = PAGE_PACE.now }: Partial<Pace> & { wanted?: () => boolean } = {},
): Promise<void> {
  let sliceStart = now();
  // Runs `feed` over the whole list, giving the page its turn between slices;
  // false when the work is no longer wanted or was done meanwhile.
  const over = async (feed: (from: number, to: number) => void): Promise<boolean> => {
    for (let from = 0; from < files.length; from += STEP_FILES) {
      feed(from, Math.min(from + STEP_FILES, files.length));
      if (now() - sliceStart >= SLICE_MS) {
        await nextTurn();
        if (!wanted() || preparedLists.get(files)?.results.has('')) return false;
        sliceStart = now();
      }
    }
    return true;
  };
  let prepared = preparedLists.get(files);
  if (prepared === undefined) {
    const making = preparing(files);
    if (!(await over(making.feed))) return;
    prepared = preparedLists.get(files) ?? making.done();
    preparedLists.set(files, prepared);
  }
  if (prepared.results.has('')) return;
  const ranked = ranking(files, prepared, '');
  if (await over(ranked.feed)) keep(prepared, '', ranked.results());
}

/** Where the pointer was last seen over quick open, in window coordinates. */
export interface PointerAt {
  x: number;
  y: number;
}

/**
 * Whether a pointer event over a result is the pointer's own movement: it
 * says it moved, or it is somewhere else than the pointer was last seen. When
 * rows scroll or are drawn anew under a resting pointer, the page is told of
 * the pointer again at the same place, with no movement; such an event must
 * not take the selection from the keyboard. Nor may the first one seen, with
 * no movement: the rows may just have appeared under a pointer at rest.
 */
export function pointerMoved(
  last: PointerAt | null,
  event: { clientX: number; clientY: number; movementX?: number; movementY?: number },
): boolean {
  if ((event.movementX ?? 0) !== 0 || (event.movementY ?? 0) !== 0) return true;
  return last !== null && (last.x !== event.clientX || last.y !== event.clientY);
}
