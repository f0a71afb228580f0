// A large document is not in the page all at once: code lines come in batches
// as the reader nears the end, rendered HTML a few pieces at a time between
// tasks. Whatever reads the document's text as a whole (the content search)
// must still see all of it. Each view that inserts content in parts registers
// here, for its container, what it still holds back, through one small
// interface that says nothing about how the rest is kept.

/** Units `from` up to, not including, `to`. */
export interface UnitRun {
  from: number;
  to: number;
}

/**
 * What a view has not yet put into its container. The document is a row of
 * units (a line, a piece of HTML) numbered from 0 in document order. A view
 * of HTML holds the units before `inserted`, in order, and nothing after
 * them, and the units still to come only ever go in after the last one. A
 * code view may leave out lines far from the reader (keeping their height):
 * it says so by answering `elementOf`.
 */
export interface PendingText {
  /** Units 0 up to, not including, this one are in the page, or (a code view) left out on purpose. */
  readonly inserted: number;
  /**
   * Every unit is known: none comes after the last one `textsOf` answers.
   * Until then a text not found may still arrive.
   */
  readonly complete: boolean;
  /**
   * The text of each block (a paragraph, a cell, a line's number and its
   * text) that unit `unit` puts into the page, in order, as the page will
   * hold it (entities decoded; see blockText.ts). Null when there is no such
   * unit, or not yet: units may still arrive. Also answers for units already
   * inserted.
   */
  textsOf(unit: number): readonly string[] | null;
  /**
   * Puts unit `unit` into the page, with every unit before it (a view that
   * leaves units out: with the units around it), in batches between tasks so
   * that the page keeps answering; resolves once it is in, or once the view
   * stopped inserting.
   */
  insertThrough(unit: number): Promise<void>;
  /**
   * Calls `listener` after units went into the page (naming them, when the
   * view can), became known, or the last one did; returns the unsubscribe.
   */
  subscribe(listener: (added?: UnitRun) => void): () => void;
  /** In a view that may leave units out: the element unit `unit` stands in, null while it is not in the page. */
  elementOf?(unit: number): Element | null;
}

const sources = new WeakMap<Element, PendingText>();
const changeListeners = new Set<() => void>();

/**
 * Registers what `container` still holds back, from the moment it was emptied
 * for new content on; null when it holds the whole document or nothing. Every
 * call announces that the container's content was replaced.
 */
export function setPendingText(container: Element, source: PendingText | null): void {
  if (source) sources.set(container, source);
  else sources.delete(container);
  for (const listener of [...changeListeners]) listener();
}

/** What `container` still holds back; null when nothing. */
export function pendingTextOf(container: Element): PendingText | null {
  return sources.get(container) ?? null;
}

/** Calls `listener` whenever a view's content was replaced; returns the unsubscribe. */
export function onContentReplaced(listener: () => void): () => void {
  changeListeners.add(listener);
  return () => {
    changeListeners.delete(listener);
  };
}

/** A set of listeners, for the sources' `subscribe`. */
export function listenerSet(): { subscribe: PendingText['subscribe']; notify: (added?: UnitRun) => void } {
  const listeners = new Set<(added?: UnitRun) => void>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    notify(added) {
      for (const listener of [...listeners]) listener(added);
    },
  };
}
