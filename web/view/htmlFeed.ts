// A rendered document arriving in pieces: what came so far, whether that is
// all, and who to tell when more comes. Every piece ends where no element is
// open, so each can be cut and inserted on its own.

export class HtmlFeed {
  readonly pieces: string[] = [];
  complete = false;
  private listener: (() => void) | null = null;

  /** A document that came whole. */
  static whole(html: string): HtmlFeed {
    const feed = new HtmlFeed();
    feed.push(html);
    feed.end();
    return feed;
  }

  push(html: string): void {
    this.pieces.push(html);
    this.listener?.();
  }

  /** No more pieces come. */
  end(): void {
    this.complete = true;
    this.listener?.();
  }

  /** Calls `listener` on every new piece and at the end; returns what stops that. */
  listen(listener: () => void): () => void {
    this.listener = listener;
    return () => {
      if (this.listener === listener) this.listener = null;
    };
  }
}
