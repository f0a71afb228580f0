// Where the page's start stands.

export interface SessionSlice {
  /**
   * The start-up restore and the documents handed over at launch are not
   * known yet. Meanwhile the window draws no empty state, which would only
   * flash before the first document.
   */
  starting: boolean;
}

export function initialSession(): SessionSlice {
  return { starting: true };
}
