// Many old manuals and notes are plain text saved under a .doc name. The
// legacy Word converter cannot read them; the system converter of the Mac
// shows such a file as its text, and so does this page: one paper holding the
// file's lines as written. The text is decoded as every text document is (UTF-8,
// a byte that is not UTF-8 shown as U+FFFD), and shown within the bounds of
// the plain-text view: at most 100,000 lines of at most 10,000 characters each,
// what is left out announced.
import { MAX_CODE_LINES } from '../../base/codeLines';
import { escapeText } from '../../base/escape';
import type { Lang } from '../../base/messages';
import { boundedText } from '../../worker/longText';
import { renderMessages } from '../../worker/messages';

/**
 * Control characters that text does not hold (tab, line feed, form feed and
 * carriage return aside, and the end-of-file mark of old DOS files); bytes
 * that are not text hold them among their first few dozen.
 */
const CONTROL = /[\x00-\x08\x0b\x0e-\x19\x1b-\x1f\x7f]/;

/** Whether a document's decoded text is text a person wrote, not the bytes of some other format. */
export function isPlainText(text: string): boolean {
  return text !== '' && !CONTROL.test(text);
}

/**
 * The HTML of one paper showing `text` line by line. `cut` says the text is
 * only the start of a longer file; `lang` is the language of the notes.
 */
export function plainTextPaper(text: string, cut: boolean, lang: Lang): string {
  const t = renderMessages(lang);
  const lines = text.split('\n');
  // A final line break ends the last line; it opens no empty one.
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  const shown = Math.min(lines.length, MAX_CODE_LINES);
  let html = '';
  for (let i = 0; i < shown; i++) {
    const line = lines[i].endsWith('\r') ? lines[i].slice(0, -1) : lines[i];
    html += '<p class="doc-text-line">' + (line === '' ? '<br>' : boundedText(line, lang)) + '</p>';
  }
  if (lines.length > MAX_CODE_LINES) html += note(t.codeTruncated(lines.length, MAX_CODE_LINES));
  else if (cut) html += note(t.markdownTruncated(shown));
  return html;
}

function note(text: string): string {
  return '<p class="code-truncated">' + escapeText(text) + '</p>';
}
