// A render arriving in pieces: what came so far, whether that is all, and who
// to tell when more comes. An HTML piece ends where no element is open, so
// each can be cut and inserted on its own; a piece of numbered lines holds
// whole lines.

export class Feed<T> {
  readonly pieces: T[] = [];
  complete = false;
  /** HTML that goes before every piece, once known (a CSV's note on what is cut). */
  lead = '';
  private listener: (() => void) | null = null;
  private replaced: number[] = [];

  /** A render that came whole. */
  static whole<T>(piece: T): Feed<T> {
    const feed = new Feed<T>();
    feed.push(piece);
    feed.end();
    return feed;
  }

  push(piece: T): void {
    this.pieces.push(piece);
    this.listener?.();
  }

  /** Puts `piece` in the place of the piece at `index`, which came before. */
  replace(index: number, piece: T): void {
    if (index < 0 || index >= this.pieces.length) return;
    this.pieces[index] = piece;
    this.replaced.push(index);
    this.listener?.();
  }

  /** The indices of the pieces replaced since this was last asked, in order. */
  takeReplaced(): number[] {
    const replaced = this.replaced;
    this.replaced = [];
    return replaced;
  }

  setLead(html: string): void {
    this.lead = html;
    this.listener?.();
  }

  /** No more pieces come. */
  end(): void {
    this.complete = true;
    this.listener?.();
  }

  /** Calls `listener` on every new or replaced piece and at the end; returns what stops that. */
  listen(listener: () => void): () => void {
    this.listener = listener;
    return () => {
      if (this.listener === listener) this.listener = null;
    };
  }
}

/** A document's HTML as it arrives. */
export type HtmlFeed = Feed<string>;
/** A document's numbered lines as they arrive, a batch at a time. */
export type LineFeed = Feed<readonly string[]>;
