// The render request: the document goes to the render worker (or comes as
// the office pages it was converted to), and only the reply to the inputs
// still in force is taken.
import { useEffect, useState } from 'react';
import type { Lang } from '../../base/messages';
import { arrivingPages, feedHolds } from '../../viewers/doc/arriving';
import { Feed, type HtmlFeed, type LineFeed } from '../htmlFeed';
import { renderInWorker, type RenderResult } from '../renderClient';
import type { DocumentViewProps } from './parts';

export interface Shown {
  /** The accepted render's HTML as it arrives; null when there is none or it came as lines. */
  feed: HtmlFeed | null;
  /** The accepted render's numbered lines as they arrive; null when it came as HTML. */
  lines: LineFeed | null;
  /** Shown after the document: how much of it is shown, when not all. */
  note: string;
}

const NOTHING: Shown = { feed: null, lines: null, note: '' };

/**
 * What an office document's view shows: while its content is still empty,
 * the pages of its conversion that have come (arriving.ts); else its content.
 */
function officePages(source: string, hasFile: boolean, content: string, filePath: string | undefined): Shown {
  if (source !== 'office' || !hasFile) return NOTHING;
  const pages = content === '' ? arrivingPages(filePath) : undefined;
  if (pages) return { feed: pages, lines: null, note: '' };
  return content === '' ? NOTHING : { feed: Feed.whole(content), lines: null, note: '' };
}

/** What the view shows of the document: its HTML or numbered lines as they arrive. */
export function useRender(props: DocumentViewProps, lang: Lang): Shown {
  const { kind, record, content, fileDir, hasFile, codeLanguage, filePath } = props;
  // Office pages go in with the view's first layout, not a turn later.
  const [shown, setShown] = useState<Shown>(() => officePages(props.record.content, props.hasFile, props.content, props.filePath));

  useEffect(() => {
    if (record.content === 'office' && hasFile) {
      // While its conversion goes on, the pages that have come; once it is
      // over, the same pages stay when they are the whole document (and when
      // only the language changed).
      setShown((now) =>
        now.feed && (content === '' ? now.feed === arrivingPages(filePath) : feedHolds(now.feed, content))
          ? now
          : officePages(record.content, hasFile, content, filePath),
      );
      return;
    }
    if (!hasFile || content === '' || record.content === 'none') {
      setShown(NOTHING);
      return;
    }
    // The HTML is shown from its first piece on; the render of a document no
    // longer shown is stopped, and a finished one is kept for the next showing.
    let current = true;
    let feed: HtmlFeed | null = null;
    let lineFeed: LineFeed | null = null;
    const stop = new AbortController();
    const onPiece = (piece: RenderResult) => {
      if (!current) return;
      if (piece.replacesPiece !== undefined) {
        feed?.replace(piece.replacesPiece, piece.html);
        return;
      }
      if (piece.lines) {
        if (lineFeed) return lineFeed.push(piece.lines);
        lineFeed = new Feed<readonly string[]>();
        lineFeed.push(piece.lines);
        setShown({ feed: null, lines: lineFeed, note: piece.note ?? '' });
      } else {
        if (!feed) {
          feed = new Feed<string>();
          setShown({ feed, lines: null, note: piece.note ?? '' });
        }
        if (piece.html !== '') feed.push(piece.html);
        if (piece.lead) feed.setLead(piece.lead);
      }
    };
    const input = { kind, content, fileDir, language: codeLanguage, uiLang: lang };
    void renderInWorker(input, { onPiece, signal: stop.signal, keep: true }).then((reply) => {
      if (!current) return;
      const note = reply.note ?? '';
      if (lineFeed) lineFeed.end();
      else if (reply.lines) setShown({ feed: null, lines: Feed.whole(reply.lines), note });
      else if (feed) feed.end();
      else setShown(reply.html === '' ? NOTHING : { feed: Feed.whole(reply.html), lines: null, note });
    });
    return () => {
      current = false;
      stop.abort();
    };
  }, [content, fileDir, hasFile, kind, record.content, codeLanguage, lang, filePath]);

  return shown;
}
