// The view host's document view: the text kinds (Markdown, code, plain text
// and CSV rendered in the render worker) and office pages as they came.
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent as ReactClipboardEvent,
  type FormEvent,
  type MouseEvent as ReactMouseEvent,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from 'react';
import { lineNumberDigits } from '../base/codeLines';
import { useI18n } from '../base/i18n';
import { messagesFor } from '../base/messages';
import { askWhyRefused, PICTURE_REFUSED_ATTRIBUTE, refusalFromAttribute, type PictureRefusal } from '../base/pictures';
import { isLocalFileUrl } from '../base/platform';
import { provideTopLine } from '../base/readingLine';
import { renderMermaidBlocks } from './diagrams';
import {
  centreInPane,
  classifyLink,
  codeCopyText,
  findCodeLine,
  findFragmentTarget,
  findLink,
  HeadingOutline,
  openInNewWindow,
  replacePicture,
  scrollToTop,
} from './documentDom';
import { Feed, type HtmlFeed, type LineFeed } from './htmlFeed';
import { injectHtml, type InjectedHtml } from './htmlInjection';
import { injectLines, newInjectionRecord, type InjectedLines } from './lineInjection';
import { setPendingText } from './pendingText';
import { heightOfLine, lineAtHeight, markdownAnchors, type Anchor } from './readingPosition';
import { renderInWorker, type RenderResult } from './renderClient';
import { FOLDED_CLASS, foldSections } from './sectionFolds';
import { afterFrame } from './turns';
import type { GoToLineTarget } from './types';
import { arrivingPages, feedHolds } from '../viewers/doc/arriving';
import { PAPER_LAYOUT } from '../viewers/doc/papers';
import type { KindViewProps } from '../viewers/types';

/** Milliseconds after the last scroll event before the offset is saved. */
export const SCROLL_SAVE_DELAY_MS = 200;
/** Least milliseconds between two outlines of a document still coming in. */
export const OUTLINE_REFRESH_MS = 1000;
/** How long a line reached by go to line stays marked. */
export const LINE_FLASH_MS = 1200;
/** Lines inserted beyond a go-to-line target, so that it can stand in the middle. */
export const GOTO_LOOKAHEAD = 30;
/** Lines inserted beyond the line put at the top, coming from the editor: a screen's worth. */
const TOP_LINE_LOOKAHEAD = 60;

/** The container's attribute while the formulas' hidden MathML waits for the frame after the first screen. */
const MATH_LATER = 'data-math-later';

interface Shown {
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

/** Font size of views whose zoom scales only the text: 16 px × zoom, to 1/100 px. */
export function zoomedFontSize(zoom: number): string {
  return Math.round(16 * zoom * 100) / 100 + 'px';
}

/** Whether a go-to-line request was already there when the view was made. */
function sameTarget(a: GoToLineTarget | null, b: GoToLineTarget | null): boolean {
  return a !== null && b !== null && a.line === b.line && a.ts === b.ts;
}

/** A link that would load another page in place of this one is never followed. */
function opensElsewhere(link: Element): boolean {
  return (link.getAttribute('target') ?? '').toLowerCase() === '_blank' && !link.hasAttribute('download');
}

/**
 * The view host's own view of the text kinds and office pages: renders the
 * document (in the render worker, or as the converted pages it came as), keeps
 * its scroll position, publishes its outline, applies go to line, and follows
 * links. A board (`board` given) is rendered for its outline only, and its
 * container holds the board's own drawing; `paneRef` lends the scrolling pane
 * to the board's pan and zoom.
 */
export function DocumentView(props: KindViewProps & { board?: ReactNode; paneRef?: RefObject<HTMLDivElement> }) {
  const { kind, record, content, fileDir, hasFile, codeLanguage, theme, zoom, gotoLine, filePath } = props;
  const { lang } = useI18n();
  const ownPane = useRef<HTMLDivElement>(null);
  const paneRef = props.paneRef ?? ownPane;
  const containerRef = useRef<HTMLDivElement>(null);
  // Office pages go in with the view's first layout, not a turn later.
  const [shown, setShown] = useState<Shown>(() => officePages(props.record.content, props.hasFile, props.content, props.filePath));
  // The latest props, for listeners made once and for the callbacks.
  const latest = useRef(props);
  latest.current = props;
  const injection = useRef(newInjectionRecord());
  const lineView = useRef<InjectedLines | null>(null);
  const htmlView = useRef<InjectedHtml | null>(null);
  // The share of the height to return to once a re-rendered document is all in.
  const pendingRatio = useRef<number | null>(null);
  const firstHtml = useRef(true);
  const settleFrame = useRef(0);
  const flashTimers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const gotoAtStart = useRef(gotoLine);
  // A heading link followed before its target came from the worker.
  const waitingAnchor = useRef<string | null>(null);
  // When the outline of a document still coming in was last listed.
  const outlineAt = useRef(-Infinity);
  // The headings read so far, each read once as the document comes in.
  const headingOutline = useRef<HeadingOutline | null>(null);
  const outlineOf = (container: HTMLElement) => (headingOutline.current ??= new HeadingOutline(container)).read();
  // A go-to-line target whose line had not come from the worker yet.
  const waitingLine = useRef<GoToLineTarget | null>(null);
  // The line to put at the top once it is in, coming from the editor.
  const startLine = useRef(props.initialTopLine ?? null);
  const showsHtml = props.board === undefined;
  // The diagram pass in progress, ended when another starts or the view goes.
  const diagramPass = useRef<AbortController | null>(null);
  const langNow = useRef(lang);
  langNow.current = lang;

  // Render request: only the reply to the inputs still in force is taken.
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

  // Insertion: numbered lines a batch at a time, anything else whole; all of
  // it sanitised first.
  useLayoutEffect(() => {
    const pane = paneRef.current;
    const container = containerRef.current;
    if (!pane || !container) return;
    const { feed, lines } = shown;
    if (lines) {
      const restored = startLine.current === null ? latest.current.initialScrollTop : 0;
      const view = injectLines(pane, container, lines, injection.current, restored, () => {
        if (lineView.current !== view) return;
        if (waitingLine.current) goToLine(waitingLine.current);
        placeStartLine();
      });
      lineView.current = view;
      setPendingText(container, view.pending);
      placeStartLine();
      return () => {
        view.dispose();
        if (lineView.current === view) lineView.current = null;
      };
    }
    if (!showsHtml) return;
    if (feed === null) {
      container.replaceChildren();
      setPendingText(container, null);
      return;
    }
    // What goes in at once is the screen at the position the reader comes
    // back to, no more: all of it is laid out before the first frame, and the
    // rest follows between frames.
    const target = !firstHtml.current ? pane.scrollTop : startLine.current === null ? latest.current.initialScrollTop : 0;
    // The formulas' MathML, there for assistive technology and clipped out
    // of sight, is dear to lay out the first time (a third of a first
    // screen's layout): it is left out of the first frame, and laid out on
    // the next.
    let mathLater: (() => void) | null = null;
    if (firstHtml.current) {
      container.setAttribute(MATH_LATER, '');
      mathLater = afterFrame(() => container.removeAttribute(MATH_LATER));
    }
    // A Markdown document goes in as sections, those far from the view folded.
    const folds = latest.current.kind === 'markdown' ? foldSections(pane, container, { zoom: () => latest.current.zoom }) : undefined;
    // Done at once, the effects below do the rest; done later, the callback does.
    let view: InjectedHtml | null = null;
    view = injectHtml(pane, container, feed, {
      folds,
      minHeight: target + pane.clientHeight,
      papers: latest.current.record.content === 'office' ? PAPER_LAYOUT : undefined,
      onDone: () => {
        if (view !== null && htmlView.current === view) afterHtmlInserted();
      },
      onMore: () => {
        if (view === null || htmlView.current !== view) return;
        reachWaitingAnchor(view);
        placeStartLine();
        outlineSoFar();
      },
      // The head rendered again: whatever holds on to its old nodes starts over.
      onReplaced: () => {
        if (view === null || htmlView.current !== view) return;
        setPendingText(container, view.pending);
        headingOutline.current?.reset();
        outlineAt.current = -Infinity;
        outlineSoFar();
      },
    });
    htmlView.current = view;
    setPendingText(container, view.pending);
    return () => {
      mathLater?.();
      container.removeAttribute(MATH_LATER);
      view?.dispose();
      folds?.dispose();
      if (htmlView.current === view) htmlView.current = null;
    };
  }, [shown.feed, shown.lines, showsHtml]);

  // A heading link's target may come with any later piece: all that came goes
  // in, and the heading is scrolled to once it is there.
  function reachWaitingAnchor(view: InjectedHtml) {
    const fragment = waitingAnchor.current;
    if (fragment === null) return;
    view.flush();
    const heading = findFragmentTarget(fragment);
    if (heading) {
      waitingAnchor.current = null;
      scrollToTop(heading);
    }
  }

  // While a long document comes in, the headings in so far are listed, at
  // most once a second, so that the outline can be used before the end.
  function outlineSoFar() {
    const container = containerRef.current;
    const now = performance.now();
    if (!container || now - outlineAt.current < OUTLINE_REFRESH_MS) return;
    outlineAt.current = now;
    latest.current.onOutlineChange(outlineOf(container));
  }

  // Once the whole document is in: the outline, the height-share scroll
  // correction of a re-render, then the diagram pass (not waited for).
  function afterHtmlInserted() {
    const container = containerRef.current;
    const pane = paneRef.current;
    if (!container) return;
    latest.current.onOutlineChange(outlineOf(container));
    placeStartLine();
    const ratio = pendingRatio.current;
    if (pane && ratio !== null && settleFrame.current === 0) {
      pendingRatio.current = null;
      pane.scrollTop = ratio * pane.scrollHeight;
    }
    drawDiagrams(container, latest.current.theme);
  }

  // Draws the container's diagrams in `theme` (blocks not drawn yet, and
  // drawings of another theme again) as they come near the pane's view, in
  // place of any pass still running.
  function drawDiagrams(container: HTMLElement, theme: string) {
    diagramPass.current?.abort();
    const pass = new AbortController();
    diagramPass.current = pass;
    void renderMermaidBlocks(container, theme, { lang: langNow.current, signal: pass.signal, viewport: paneRef.current }).catch(() => undefined);
  }

  // Scroll position of HTML views: the saved offset the first time, then the
  // same share of the height, once more after the first layout changes.
  useLayoutEffect(() => {
    const pane = paneRef.current;
    if (!pane || shown.feed === null || !showsHtml) return;
    if (firstHtml.current) {
      firstHtml.current = false;
      if (startLine.current === null) pane.scrollTop = latest.current.initialScrollTop;
      else placeStartLine();
      return;
    }
    const ratio = pane.scrollTop / Math.max(1, pane.scrollHeight);
    cancelAnimationFrame(settleFrame.current);
    settleFrame.current = requestAnimationFrame(() => {
      settleFrame.current = 0;
      pane.scrollTop = ratio * pane.scrollHeight;
      // Still coming in: the share is taken again of the whole height.
      if (htmlView.current && !htmlView.current.done) pendingRatio.current = ratio;
    });
  }, [shown.feed, showsHtml]);

  // Outline, then the diagram pass; a document still coming in gets both
  // once it is all in (and its outline so far as its pieces come). A new
  // document or theme ends the pass of the one before.
  useLayoutEffect(() => {
    const container = containerRef.current;
    const { onOutlineChange } = latest.current;
    const endPass = () => diagramPass.current?.abort();
    if (!container || shown.feed === null) {
      onOutlineChange([]);
      return endPass;
    }
    if (htmlView.current && !htmlView.current.done) return endPass;
    onOutlineChange(outlineOf(container));
    drawDiagrams(container, theme);
    return endPass;
  }, [shown.feed, theme]);

  // The reader's place as a line of the text: asked by a switch to the
  // editor, and given by one from it. A board keeps no such place.
  useEffect(() => {
    if (!showsHtml) return;
    return provideTopLine(() => {
      const pane = paneRef.current;
      const container = containerRef.current;
      if (!pane || !container || !container.firstChild) return null;
      if (container.querySelector(':scope > .code-view')) return codeLineAtTop(pane, container);
      return lineAtHeight(anchorsNow(pane, container), pane.scrollTop);
    });
  }, [showsHtml]);

  /** Where the headings of the page stand against the text's lines; the end too once all is in. */
  function anchorsNow(pane: HTMLElement, container: HTMLElement): Anchor[] {
    const origin = pane.getBoundingClientRect().top + pane.clientTop - pane.scrollTop;
    // A heading of a folded section has no box: it stands where its section does.
    const headings = [...container.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((heading) => ({
      text: heading.textContent ?? '',
      top: (heading.closest('.' + FOLDED_CLASS) ?? heading).getBoundingClientRect().top - origin,
    }));
    const done = htmlView.current === null || htmlView.current.done;
    const end = done ? { height: container.getBoundingClientRect().bottom - origin } : null;
    return markdownAnchors(headings, latest.current.content, end);
  }

  // Puts the line from the editor at the top, once it is in the page.
  function placeStartLine() {
    const line = startLine.current;
    const pane = paneRef.current;
    const container = containerRef.current;
    if (line === null || !pane || !container || !showsHtml) return;
    if (lineView.current) {
      const element = lineView.current.reach(line, TOP_LINE_LOOKAHEAD);
      if (!element) return;
      startLine.current = null;
      pane.scrollTop += element.getBoundingClientRect().top - pane.getBoundingClientRect().top - pane.clientTop;
      return;
    }
    if (!container.firstChild) return;
    const anchors = anchorsNow(pane, container);
    // Until the whole document is in, only a line before a heading already in has its place.
    if (anchors[anchors.length - 1].line <= line && htmlView.current?.done === false) return;
    startLine.current = null;
    pane.scrollTop = heightOfLine(anchors, line);
  }

  // Go to line. A request older than this view belongs to another document.
  useLayoutEffect(() => {
    waitingLine.current = null;
    if (!gotoLine || sameTarget(gotoLine, gotoAtStart.current)) return;
    goToLine(gotoLine);
  }, [gotoLine, shown.lines]);

  // A line whose piece has not come yet is gone to when it comes.
  function goToLine(target: GoToLineTarget) {
    const pane = paneRef.current;
    const container = containerRef.current;
    const lines = shown.lines;
    if (!pane || !container) return;
    // A numbered view brings the line in (a line past its bound: the note
    // that says so), leaving out the lines between when they are many.
    const line = lines ? (lineView.current?.reach(target.line, GOTO_LOOKAHEAD) ?? null) : findCodeLine(container, target.line);
    // Lines still to come or still going in may hold it.
    waitingLine.current = !line && lines ? target : null;
    if (!line) return;
    centreInPane(pane, line);
    line.classList.add('code-line-flash');
    const timer = setTimeout(() => {
      flashTimers.current.delete(timer);
      line.classList.remove('code-line-flash');
    }, LINE_FLASH_MS);
    flashTimers.current.add(timer);
  }

  // Scroll saves, 200 ms after the last scroll event; dropped on the way out.
  useEffect(() => {
    const pane = paneRef.current;
    if (!pane) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onScroll = () => {
      clearTimeout(timer);
      timer = setTimeout(() => latest.current.onScrollSave(pane.scrollTop), SCROLL_SAVE_DELAY_MS);
    };
    pane.addEventListener('scroll', onScroll, { passive: true });
    const timers = flashTimers.current;
    return () => {
      pane.removeEventListener('scroll', onScroll);
      clearTimeout(timer);
      cancelAnimationFrame(settleFrame.current);
      for (const flash of timers) clearTimeout(flash);
      timers.clear();
    };
  }, []);

  // A picture of the document that was refused says why in its place: one
  // the local-file service refused (the picture itself only knows that it
  // failed; the service tells a HEAD request of its address), and one whose
  // bytes came with the document and were judged before it went in (it has
  // no source, which fails at once, and carries its refusal). Errors do not
  // bubble: caught on the way down.
  useEffect(() => {
    const container = containerRef.current;
    if (!container || !showsHtml) return;
    const say = (picture: HTMLImageElement, refusal: PictureRefusal | null) => {
      if (refusal && picture.isConnected) replacePicture(picture, messagesFor(langNow.current).render.pictureRefused(refusal));
    };
    const onError = (event: Event) => {
      const picture = event.target;
      if (!(picture instanceof HTMLImageElement)) return;
      const judged = refusalFromAttribute(picture.getAttribute(PICTURE_REFUSED_ATTRIBUTE));
      if (judged) say(picture, judged);
      else if (isLocalFileUrl(picture.src)) void askWhyRefused(picture.src).then((refusal) => say(picture, refusal));
    };
    container.addEventListener('error', onError, true);
    return () => container.removeEventListener('error', onError, true);
  }, [showsHtml]);

  // Links never take the page away: headings are scrolled to, Markdown files
  // open in a tab, and only HTML links meant for a new window keep their
  // default. SVG and MathML links get no target from the render worker (and
  // MathML ones are always followed in place), so they are asked for in a new
  // window the same way instead.
  const onClick = (event: ReactMouseEvent<HTMLDivElement>) => {
    const container = containerRef.current;
    const link = container ? findLink(event.target as Element | null, container) : null;
    if (!container || !link || !container.contains(link.element)) return;
    const { element, href } = link;
    if (href === '') {
      // An empty address would load this very page again.
      event.preventDefault();
      return;
    }
    const action = classifyLink(href, latest.current.fileDir);
    if (action.kind === 'other') {
      if (link.html) {
        if (!opensElsewhere(element)) event.preventDefault();
        return;
      }
      event.preventDefault();
      openInNewWindow(href);
      return;
    }
    event.preventDefault();
    if (action.kind === 'anchor') {
      // The target may be in the part of the document not yet inserted.
      if (!findFragmentTarget(action.fragment)) htmlView.current?.flush();
      const heading = findFragmentTarget(action.fragment);
      waitingAnchor.current = heading || htmlView.current?.done !== false ? null : action.fragment;
      if (heading) scrollToTop(heading);
    } else if (action.kind === 'file') {
      latest.current.onOpenRelativeFile(action.path);
    }
  };

  // A form in a document must not send the page anywhere either.
  const onSubmit = (event: FormEvent<HTMLDivElement>) => event.preventDefault();

  // Copying numbered lines gives their text without the numbers.
  const onCopy = (event: ReactClipboardEvent<HTMLDivElement>) => {
    const container = containerRef.current;
    const selection = window.getSelection();
    if (!container || !selection || selection.rangeCount === 0 || selection.isCollapsed) return;
    const range = selection.getRangeAt(0);
    if (!container.contains(range.commonAncestorContainer)) return;
    const text = codeCopyText(range.cloneContents());
    if (text === null) return;
    event.preventDefault();
    event.clipboardData.setData('text/plain', text);
  };

  // The line-number column is made as wide as the largest number shown, from
  // the first lines in on, so it never changes width as more lines go in.
  const numbered = shown.lines !== null;
  const digits = useMemo(() => (numbered ? lineNumberDigits(content) : null), [numbered, content]);
  const look = record.look(zoom);
  const style: CSSProperties | undefined =
    digits === null ? look.style : ({ ...look.style, '--code-ln-digits': digits } as CSSProperties);
  return (
    <div className="viewer-scroll" ref={paneRef}>
      {showsHtml ? (
        <div
          className={look.className}
          style={style}
          ref={containerRef}
          onClick={onClick}
          onSubmit={onSubmit}
          onCopy={onCopy}
        />
      ) : (
        <div className={look.className} ref={containerRef} data-kind={kind}>
          {props.board}
        </div>
      )}
      {showsHtml && shown.note !== '' && <div className="markdown-truncated">{shown.note}</div>}
    </div>
  );
}

/**
 * The number of the first numbered line not wholly above the pane's top
 * edge; null when none is in. Over lines left out, it is reckoned from the
 * nearest line in at that line's height, as the left-out lines are.
 */
function codeLineAtTop(pane: HTMLElement, container: HTMLElement): number | null {
  const lines = container.getElementsByClassName('code-line');
  if (lines.length === 0) return null;
  const edge = pane.getBoundingClientRect().top + pane.clientTop + 1;
  let low = 0;
  let high = lines.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (lines[middle].getBoundingClientRect().bottom <= edge) low = middle + 1;
    else high = middle;
  }
  const below = low < lines.length;
  const line = lines[below ? low : lines.length - 1];
  const number = Number(line.querySelector('.code-ln')?.textContent);
  if (!Number.isFinite(number)) return null;
  const box = line.getBoundingClientRect();
  const height = Math.max(1, box.height);
  const reckoned = below
    ? number - Math.max(0, Math.ceil((box.top - edge) / height))
    : number + Math.floor((edge - box.bottom) / height) + 1;
  return Math.max(1, reckoned);
}
