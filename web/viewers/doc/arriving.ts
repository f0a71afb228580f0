// The pages of office documents still being converted, by path. A workbook
// is converted a sheet at a time and a presentation its first slide first:
// the view shows what has come while the rest is converted, and keeps it when
// the whole arrives as the tab's content.
import { Feed, type HtmlFeed } from '../../view/htmlFeed';

const arriving = new Map<string, HtmlFeed>();

/** The pages of the document at `path` that have come so far, while its conversion goes on. */
export function arrivingPages(path: string | undefined): HtmlFeed | undefined {
  return path === undefined ? undefined : arriving.get(path);
}

/** Starts the pages of a conversion of `path` (in place of any earlier one). */
export function beginArriving(path: string): HtmlFeed {
  const feed = new Feed<string>();
  arriving.set(path, feed);
  return feed;
}

/** The conversion of `path` that gave `feed` is over: no more pages come. */
export function endArriving(path: string, feed: HtmlFeed): void {
  feed.end();
  if (arriving.get(path) === feed) arriving.delete(path);
}

/** Whether `feed` holds exactly `html`, all of it come. */
export function feedHolds(feed: HtmlFeed, html: string): boolean {
  return feed.complete && feed.pieces.length > 0 && feed.pieces.join('') === html;
}
