// What a document kind's record says about its documents. Every decision that
// depends on what a document is reads the record of its path (see registry.ts).

import type { ComponentType, CSSProperties } from 'react';
import type { ZoomBounds, ZoomFamily } from '../base/zoom';
import type { ViewerProps } from '../view/types';

/** The coarse kinds that the rest of the application names. */
export type FileKindName = 'markdown' | 'drawio' | 'scap' | 'csv' | 'image' | 'doc' | 'code' | 'plain';

export interface FileKind {
  kind: FileKindName;
  /** The highlighter language; present only for kind "code". */
  language?: string;
}

/**
 * How a tab gets its content: the document's text (read_markdown_file), an
 * office document converted to HTML pages, or nothing, for media that the view
 * loads itself by its local-file URL.
 */
export type ContentSource = 'text' | 'office' | 'none';

/** What a kind's view component receives: the view's properties, the kind and its record. */
export type KindViewProps = ViewerProps & { kind: string; record: KindRecord };

export interface KindRecord {
  /** The record's own name: the kind, or for kind "image" the finer sub-kind. */
  id: string;
  kind: FileKindName;
  /** The extensions the kind claims, lower case without the dot. */
  extensions: readonly string[];
  /** The highlighter language of an extension (code only). */
  languageOf?: (ext: string) => string | undefined;
  content: ContentSource;
  editable: boolean;
  /** Its loaded content counts towards the loaded-tabs limit (and may be dropped). */
  countsForEviction: boolean;
  /** The tab's own zoom family (null: the global zoom) and the bounds it zooms within. */
  zoom: { family: ZoomFamily | null } & ZoomBounds;
  /** Its documents have numbered lines, so go to line applies. */
  numberedLines: boolean;
  contentSearch: boolean;
  /** The text goes to the shared render worker, whose list (renderers.ts) holds its render function. */
  rendersInWorker: boolean;
  /** The class and style of the document container the view host fills. */
  look: (zoom: number) => { className: string; style?: CSSProperties };
  /**
   * The view. The text kinds share the view host's own module; a viewer of its
   * own is loaded on first use (`lazy(() => import('./View'))`).
   */
  view: ComponentType<KindViewProps>;
}
