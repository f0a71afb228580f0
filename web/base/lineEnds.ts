// Line ends of documents. The editor holds its text as lines joined with "\n",
// whatever the file's own line ends are.

/** The text with every "\r\n" and lone "\r" made "\n". */
export function normalizeLineEnds(text: string): string {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}

/**
 * The line separator a document is written with: the first one found in its
 * content, "\n" when it has none. A file that mixes them is written with the
 * first throughout.
 */
export function lineSeparatorOf(content: string): '\n' | '\r\n' | '\r' {
  const cr = content.indexOf('\r');
  const lf = content.indexOf('\n');
  if (cr < 0 || (lf >= 0 && lf < cr)) return '\n';
  return content[cr + 1] === '\n' ? '\r\n' : '\r';
}

/** Whether an editor copy (with "\n" line ends) differs from the document's content. */
export function copyDiffers(copy: string, content: string | null): boolean {
  if (content === null) return true;
  return copy !== normalizeLineEnds(content);
}
