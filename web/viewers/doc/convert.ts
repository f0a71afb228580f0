// Office documents become HTML pages: legacy .doc files through the native
// converter, the others (docx, xlsx, xls, pptx) from their bytes in a render
// worker started for that one document.

import { convertDocHtml, readMarkdownFile } from '../../base/bridge';
import { TAG } from '../../base/htmlScan';
import { createRenderWorker } from '../../view/renderClient';
import { errorParagraph } from '../../worker/protocol';
import { messagesFor, type Lang } from '../../base/messages';

/** The lower-cased text after the last "." of the whole path (the whole path when it has none). */
export function docExtension(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase();
}

/**
 * Converts an office document's bytes in a fresh worker and resolves with its
 * HTML. Never rejects: a worker that cannot start or dies answers with the
 * error paragraph, so the document's tab never waits for ever.
 */
export function convertDocInWorker(bytes: ArrayBuffer, docExt: string, uiLang: Lang): Promise<string> {
  return new Promise<string>((resolve) => {
    const failed = (failure: unknown) => resolve(errorParagraph(messagesFor(uiLang).render.docConvertFailed, failure));
    let worker: Worker;
    try {
      worker = createRenderWorker();
    } catch (failure) {
      failed(failure);
      return;
    }
    const finish = (html: string) => {
      worker.terminate();
      resolve(html);
    };
    worker.addEventListener('message', (event: MessageEvent) => {
      const reply = event.data as { html?: unknown } | null;
      finish(typeof reply?.html === 'string' ? reply.html : '');
    });
    worker.addEventListener('error', (event: Event) => {
      worker.terminate();
      failed(new Error((event as ErrorEvent).message || 'the conversion worker stopped'));
    });
    try {
      worker.postMessage({ id: 0, kind: 'doc', contentBuffer: bytes, docExt, uiLang }, [bytes]);
    } catch (failure) {
      worker.terminate();
      failed(failure);
    }
  });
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
 * bytes have arrived, so the pages come in the language then in force.
 */
export async function loadDocHtml(path: string, currentLang: () => Lang): Promise<string> {
  const ext = docExtension(path);
  if (ext === 'doc') return withoutConverterColours(await convertDocHtml(path));
  const bytes = await readMarkdownFile(path);
  return convertDocInWorker(bytes, ext, currentLang());
}
