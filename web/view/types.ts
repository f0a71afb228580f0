// What the document view receives from the application root and what it
// reports back.

/** One heading of the shown document: its element id, its text, its level 1 to 6. */
export interface OutlineItem {
  id: string;
  text: string;
  level: number;
}

/** A go-to-line request: the line (from 1) and the time of the request in ms. */
export interface GoToLineTarget {
  line: number;
  ts: number;
}

export interface ViewerProps {
  /** The text shown: the unsaved copy, else the tab's content, else empty. */
  content: string;
  /** The active path up to its last "/"; "/" for a file at the root. */
  fileDir: string;
  /** The effective theme, "light" or "dark". */
  theme: string;
  /** The global zoom of text kinds. */
  zoom: number;
  /** A tab is active. */
  hasFile: boolean;
  /** The file kind of the active path; "markdown" when there is none. */
  mode: string;
  /** The highlighter language (kind "code" only). */
  codeLanguage?: string;
  filePath?: string;
  /** Change counter of pictures, for the picture views. */
  imageVersion?: number;
  /** The tab's own zoom (pictures, PDF, boards). */
  imageZoom?: number;
  /** The tab's saved scroll offset, 0 when none. */
  initialScrollTop: number;
  /**
   * The line of the text to show at the top at first, in place of
   * `initialScrollTop`: the reader's place in the editor just left. None
   * otherwise.
   */
  initialTopLine?: number | null;
  gotoLine: GoToLineTarget | null;
  onScrollSave: (offset: number) => void;
  onOutlineChange: (items: OutlineItem[]) => void;
  onOpenRelativeFile: (path: string) => void;
  onZoomTo: (zoom: number) => void;
}
