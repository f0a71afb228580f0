// The finished renders of the documents shown last, so that a tab shown again
// shows its first screen at once instead of waiting for the worker again.
// Bounded twice: by count, as many as the tabs whose contents stay loaded
// (MAX_LOADED_TABS), the oldest shown dropped first; and by size, at most
// KEPT_RENDER_CHARS characters of HTML in all (about 96 MB of memory), so
// that a few huge documents cannot hold more than that. A render larger than
// the size bound on its own is not kept.
import type { RenderRequest, RenderResult } from '../worker/protocol';

/** Renders kept: the number of tabs whose contents stay loaded. */
export const KEPT_RENDERS = 8;
/** Characters of rendered HTML (and numbered lines) kept in all. */
export const KEPT_RENDER_CHARS = 48_000_000;

type Request = Omit<RenderRequest, 'id'>;

interface Entry {
  request: Request;
  pieces: readonly RenderResult[];
  chars: number;
}

/** Whether two requests give the same render: everything that decides its output is the same. */
export function sameRenderRequest(a: Request, b: Request): boolean {
  return (
    a.kind === b.kind &&
    a.fileDir === b.fileDir &&
    a.language === b.language &&
    a.assetPrefix === b.assetPrefix &&
    a.uiLang === b.uiLang &&
    a.content === b.content
  );
}

function sizeOf(pieces: readonly RenderResult[]): number {
  let chars = 0;
  for (const piece of pieces) {
    chars += piece.html.length + (piece.lead?.length ?? 0);
    if (piece.lines) for (const line of piece.lines) chars += line.length;
  }
  return chars;
}

export class RenderCache {
  // Most recently used last.
  private entries: Entry[] = [];

  constructor(
    private readonly maxEntries: number = KEPT_RENDERS,
    private readonly maxChars: number = KEPT_RENDER_CHARS,
  ) {}

  /** The kept pieces of the same request, now counted as used last. */
  get(request: Request): readonly RenderResult[] | undefined {
    const at = this.entries.findIndex((entry) => sameRenderRequest(entry.request, request));
    if (at < 0) return undefined;
    const [entry] = this.entries.splice(at, 1);
    this.entries.push(entry);
    return entry.pieces;
  }

  /** Keeps a finished render, dropping the least recently used ones beyond the bounds. */
  put(request: Request, pieces: readonly RenderResult[]): void {
    this.entries = this.entries.filter((entry) => !sameRenderRequest(entry.request, request));
    const chars = sizeOf(pieces);
    if (chars > this.maxChars) return;
    this.entries.push({ request, pieces, chars });
    let total = this.entries.reduce((sum, entry) => sum + entry.chars, 0);
    while (this.entries.length > this.maxEntries || total > this.maxChars) {
      total -= this.entries.shift()!.chars;
    }
  }

  /** The contents of the kept requests, least recently used first. */
  keptContents(): string[] {
    return this.entries.map((entry) => entry.request.content ?? '');
  }
}
