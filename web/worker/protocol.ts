// The messages between the page and the render worker, and the paragraph that
// stands in for a document whose rendering failed. Kept free of the renderers
// so that the page can use it without pulling them into its own bundle.
import { escapeText } from '../base/escape';

export interface RenderRequest {
  /** 1, 2, 3, … per page load for the shared worker, and so for the office conversion worker. */
  id: number;
  /** A file kind ("markdown", "code", "plain", "csv", …; "doc" for conversion). */
  kind: string;
  content?: string;
  /** The office document's bytes (conversion only; transferred). */
  contentBuffer?: ArrayBuffer;
  /** "docx", "pptx", "xlsx" or "xls" (conversion only). */
  docExt?: string;
  /** Folder of the document, "/" for a file directly under the root. */
  fileDir?: string;
  /** Highlighter language of a "code" document. */
  language?: string;
  /** Put before a percent-encoded absolute path, gives its local-file URL. */
  assetPrefix?: string;
  uiLang?: 'zh' | 'en';
}

export interface RenderResult {
  html: string;
  /** One fragment per numbered line (code, plain text, one-column CSV); else null. */
  lines: string[] | null;
  /**
   * Shown after the document, outside its HTML: how much of a document too
   * long to render whole is shown. Apart from the HTML it shows at once,
   * while the document itself still goes in piece by piece.
   */
  note?: string;
  /**
   * HTML that stands before all of the document's HTML, known only once the
   * rest has been read (what of a CSV is not shown); it comes last.
   */
  lead?: string;
  /**
   * Set on a piece that takes the place of an earlier piece of the same
   * render (counted from 0 among the pieces that brought HTML, numbered lines
   * or a lead): what a document's head showed before the definitions it uses
   * were known.
   */
  replacesPiece?: number;
}

export interface RenderReply extends RenderResult {
  id: number;
  /**
   * True when more of this request's HTML follows: a long document comes in
   * pieces, in order, each ending where no element is open, and the last
   * reply has this false or absent.
   */
  more?: boolean;
  /**
   * True when this reply's HTML stands for the whole document in place of the
   * pieces before it: an office conversion that failed after some of its
   * pieces had gone out.
   */
  replaces?: boolean;
}

/** Asks the office conversion worker to load the library of a kind ("docx", "xlsx", …) before its document comes. */
export interface OfficePrepare {
  prepare: string;
}

/** What the page sends the office conversion worker. */
export type OfficeMessage = RenderRequest | OfficePrepare;

/** Asks the worker to drop a request: its pieces not yet rendered never are. */
export interface RenderCancel {
  cancel: number;
}

/** The text of a failure: "Name: message" for an error object, else its text form. */
export function describeFailure(failure: unknown): string {
  if (failure instanceof Error) return failure.name + ': ' + failure.message;
  return String(failure);
}

/**
 * The HTML shown in place of a document that could not be rendered: the
 * message, ": " and the failure's text, escaped, in a "render-error" paragraph.
 */
export function errorParagraph(message: string, failure: unknown): string {
  return '<p class="render-error">' + escapeText(message + ': ' + describeFailure(failure)) + '</p>';
}
