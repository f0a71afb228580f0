// What the concerns of one document view share: its pane and container, its
// latest props, the views that put the document in, the pane's lazy layout,
// and the moments of the document going in, which the concerns listen to.
import { useRef, type MutableRefObject, type RefObject } from 'react';
import type { ReactNode } from 'react';
import type { KindViewProps } from '../../viewers/types';
import type { InjectedHtml } from '../htmlInjection';
import { lazyLayout, reportedScale, type LazyLayout } from '../lazyLayout';
import type { InjectedLines } from '../lineInjection';

export type DocumentViewProps = KindViewProps & { board?: ReactNode; paneRef?: RefObject<HTMLDivElement> };

/** Listeners by the name of the concern that listens, called in the order the concerns first listened. */
export type Moment = Map<string, () => void>;

export interface DocumentParts {
  pane: RefObject<HTMLDivElement>;
  container: RefObject<HTMLDivElement>;
  /** The latest props, for listeners made once and for the callbacks. */
  latest: MutableRefObject<DocumentViewProps>;
  /** The numbered lines shown, and the HTML going in, while there are. */
  lineView: MutableRefObject<InjectedLines | null>;
  htmlView: MutableRefObject<InjectedHtml | null>;
  /** Whether no HTML was shown yet in this view. */
  firstHtml: MutableRefObject<boolean>;
  /** The line to put at the top once it is in, coming from the editor. */
  startLine: MutableRefObject<number | null>;
  /** The pane's lazy layout, made on first use. */
  layout(): LazyLayout;
  /** Ends the lazy layout, with the view. */
  endLayout(): void;
  /** More of the document went in; all of it is in; a piece of it came again. */
  more: Moment;
  done: Moment;
  replaced: Moment;
}

export function tell(moment: Moment): void {
  for (const listener of [...moment.values()]) listener();
}

/** The shared parts of a document view, kept for its life. */
export function useDocumentParts(props: DocumentViewProps): DocumentParts {
  const ownPane = useRef<HTMLDivElement>(null);
  const container = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const lineView = useRef<InjectedLines | null>(null);
  const htmlView = useRef<InjectedHtml | null>(null);
  const firstHtml = useRef(true);
  const startLine = useRef(props.initialTopLine ?? null);
  const made = useRef<LazyLayout | null>(null);
  const parts = useRef<DocumentParts | null>(null);
  const pane = props.paneRef ?? ownPane;
  parts.current ??= {
    pane,
    container,
    latest,
    lineView,
    htmlView,
    firstHtml,
    startLine,
    layout() {
      const element = pane.current;
      if (made.current && made.current.pane === element) return made.current;
      made.current?.dispose();
      if (!element) throw new Error('the document view has no pane yet');
      made.current = lazyLayout(element, {
        scale: () => (container.current ? reportedScale(element, container.current) : 1),
      });
      return made.current;
    },
    endLayout() {
      made.current?.dispose();
      made.current = null;
    },
    more: new Map(),
    done: new Map(),
    replaced: new Map(),
  };
  return parts.current;
}
