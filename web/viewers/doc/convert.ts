// Office documents become HTML pages: legacy .doc files through the native
// converter, the others (docx, xlsx, xls, pptx) from their bytes in the
// office conversion worker (officeClient.ts). A .doc the converter cannot
// read that is plain text is shown as plain text instead.

import { convertDocHtml, MAX_TEXT_BYTES, plainDocumentText, readMarkdownFile, readMarkdownText, type DocumentText } from '../../base/bridge';
import { TAG } from '../../base/htmlScan';
import type { Lang } from '../../base/messages';
import { beginArriving, endArriving } from './arriving';
import { convertDocInWorker, prepareDocConversion } from './officeClient';

export { convertDocInWorker };

/** The lower-cased text after the last "." of the whole path (the whole path when it has none). */
export function docExtension(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase();
}

/** The style properties that colour text and its background. */
const COLOUR_PROPERTIES: ReadonlySet<string> = new Set(['color', 'background-color']);

/** One attribute of a tag's attribute text: its leading space, its name and its value as written (with its quotes), if any. */
const ATTRIBUTE = /(\s+)([^\s"'>/=]+)(?:(\s*=\s*)("[^"]*"|'[^']*'|[^\s"'=<>`]+))?/g;

/** A style attribute's declarations without those that set a colour; the rest as written. */
function styleWithoutColours(style: string): string {
  return style
    .split(';')
    .filter((declaration) => {
      const colon = declaration.indexOf(':');
      return colon < 0 || !COLOUR_PROPERTIES.has(declaration.slice(0, colon).trim().toLowerCase());
    })
    .join(';');
}

/**
 * A legacy Word document's HTML without the text and background colours the
 * converter writes (it puts black on white into every paragraph, and its
 * table cells and coloured text carry colour attributes), so that the paper
 * takes the theme's colours; its other inline styles stay as they are. Only
 * tags are touched, never the text between them.
 */
export function withoutConverterColours(html: string): string {
  return html.replace(new RegExp(TAG.source, 'g'), (tag: string, slash: string | undefined, name: string | undefined, attributes: string | undefined) => {
    if (name === undefined || slash === '/' || !attributes) return tag;
    const element = name.toLowerCase();
    const kept = attributes.replace(ATTRIBUTE, (attribute: string, space: string, key: string, equals: string | undefined, value: string | undefined) => {
      const attributeName = key.toLowerCase();
      if (attributeName === 'bgcolor' || (attributeName === 'color' && element === 'font')) return '';
      if (attributeName !== 'style' || value === undefined) return attribute;
      const quote = value[0] === '"' || value[0] === "'" ? value[0] : '';
      const inner = quote ? value.slice(1, -1) : value;
      return space + key + equals + quote + styleWithoutColours(inner) + quote;
    });
    return '<' + name + kept + '>';
  });
}

/**
 * The HTML of the office document at `path`. Rejects only with a rejection of
 * the native read or conversion, unchanged. `currentLang` is asked once the
 * bytes have arrived, so the pages come in the language then in force. The
 * converter of its kind is made ready while the bytes are read. With
 * `onArriving`, the pages are published as they are converted (arriving.ts),
 * and `onArriving` is told when the first have come.
 */
export async function loadDocHtml(path: string, currentLang: () => Lang, onArriving?: () => void): Promise<string> {
  const ext = docExtension(path);
  if (ext === 'doc') return withoutConverterColours(await convertDocHtml(path));
  prepareDocConversion(ext);
  const bytes = await readMarkdownFile(path);
  if (!onArriving) return convertDocInWorker(bytes, ext, currentLang());
  const pages = beginArriving(path);
  try {
    return await convertDocInWorker(bytes, ext, currentLang(), (piece) => {
      pages.push(piece);
      if (pages.pieces.length === 1) onArriving();
    });
  } finally {
    endArriving(path, pages);
  }
}

/**
 * The content of the office document at `path`: its pages (`loadDocHtml`);
 * or, for a legacy Word document that the converter cannot read and whose
 * bytes are text (an old manual or note saved under a .doc name, which the
 * system converter of the Mac shows as its text), that text, read as every
 * text document is and shown as plain text. Any other file keeps the
 * converter's failure, which says why it is not shown.
 */
export async function loadOfficeDocument(path: string, currentLang: () => Lang, onArriving?: () => void): Promise<DocumentText> {
  try {
    return plainDocumentText(await loadDocHtml(path, currentLang, onArriving));
  } catch (failure) {
    if (docExtension(path) !== 'doc' || !converterFailed(failure)) throw failure;
    let read: DocumentText;
    try {
      read = await readMarkdownText(path, MAX_TEXT_BYTES);
    } catch {
      // Unreadable, or binary: the converter's failure says why.
      throw failure;
    }
    if (!isPlainText(read.text)) throw failure;
    return { ...read, asPlainText: true };
  }
}

/** The failures of the legacy Word converter after which the file may still be text. */
const CONVERTER_FAILURES: ReadonlySet<unknown> = new Set(['docConvertFailed', 'textutilFailed']);

function converterFailed(failure: unknown): boolean {
  return typeof failure === 'object' && failure !== null && CONVERTER_FAILURES.has((failure as { code?: unknown }).code);
}

/**
 * Control characters that text does not hold (tab, line feed, form feed and
 * carriage return aside, and the end-of-file mark of old DOS files); the bytes
 * of other formats hold them among their first few dozen.
 */
const CONTROL = /[\x00-\x08\x0b\x0e-\x19\x1b-\x1f\x7f]/;

/** Characters looked at from the start of a text to tell it from other bytes. */
const TEXT_PROBE_CHARS = 64 * 1024;

/** Whether a document's decoded text is text a person wrote, not the bytes of some other format. */
export function isPlainText(text: string): boolean {
  return text !== '' && !CONTROL.test(text.slice(0, TEXT_PROBE_CHARS));
}
