// Whether an office document's bytes are a document of the kind its extension
// names, before a converter sees them. The converters are lenient: the
// workbook reader takes almost any bytes for a text file of one column, so
// random bytes named x.xlsx came out as a sheet of mojibake instead of the
// conversion's failure. Each extension accepts the forms of its kind that
// users have:
// - .docx, .xlsx, .pptx: a ZIP package holding the kind's main part, as the
//   package's root relations name it or under its usual name (a presentation
//   also by its slides, which are all its conversion reads); a .xlsx may also
//   be a legacy binary workbook under the new name;
// - .xls: a compound file (the binary workbook), a workbook package under the
//   old name, the older binary workbooks that stand alone, and the text forms
//   saved with that name (a SpreadsheetML or HTML table, delimited text,
//   Unicode text): text in any encoding, but nothing with control bytes.
import { looksLikeZip, readZipParts, zipDirectory, type ZipEntry } from './zipPackage';
import type { OfficeLimits } from './officeLimits';

/** The bytes are not a document of the kind their extension names. */
export class NotOfKindError extends Error {
  constructor(readonly docExt: string) {
    super(`the bytes are not a .${docExt} document`);
    this.name = 'NotOfKindError';
  }
}

/** The signature of a compound file, the container of the legacy binary formats. */
const COMPOUND_FILE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

export function isCompoundFile(bytes: Uint8Array): boolean {
  return bytes.length >= COMPOUND_FILE.length && COMPOUND_FILE.every((byte, at) => bytes[at] === byte);
}

/**
 * A binary workbook of Excel 2 to 4, a stream of records with no container:
 * it opens with a beginning-of-file record (type 0x0009, 0x0209 or 0x0409)
 * of a few bytes.
 */
function isStandaloneBinaryWorkbook(bytes: Uint8Array): boolean {
  if (bytes.length < 8 || bytes[0] !== 0x09 || ![0x00, 0x02, 0x04].includes(bytes[1])) return false;
  const length = bytes[2] | (bytes[3] << 8);
  return length >= 4 && length <= 16;
}

/** Bytes of the start of a file looked at to tell text. */
const TEXT_PROBE_BYTES = 64 * 1024;

/**
 * Whether the start of the bytes is text: UTF-16 after its byte-order mark,
 * or bytes in any ASCII-based encoding, in either case with no control
 * character but tab, line feed, form feed and carriage return. Random bytes
 * hold one among their first few dozen.
 */
export function looksLikeText(bytes: Uint8Array): boolean {
  if (bytes.length === 0) return false;
  const probe = bytes.subarray(0, TEXT_PROBE_BYTES);
  const bigEndian = probe[0] === 0xfe && probe[1] === 0xff;
  if (bigEndian || (probe[0] === 0xff && probe[1] === 0xfe)) {
    const even = probe.subarray(2, 2 + ((probe.length - 2) & ~1));
    const text = new TextDecoder(bigEndian ? 'utf-16be' : 'utf-16le').decode(even);
    for (let at = 0; at < text.length; at++) if (isControl(text.charCodeAt(at))) return false;
    return true;
  }
  for (const byte of probe) if (isControl(byte)) return false;
  return true;
}

function isControl(code: number): boolean {
  return (code < 0x20 && code !== 0x09 && code !== 0x0a && code !== 0x0c && code !== 0x0d) || code === 0x7f;
}

/** Each package kind's folder of parts and the usual names of its main part. */
const MAIN_PARTS: Readonly<Record<string, { folder: string; usual: readonly string[] }>> = {
  docx: { folder: 'word/', usual: ['word/document.xml'] },
  xlsx: { folder: 'xl/', usual: ['xl/workbook.xml', 'xl/workbook.bin'] },
  pptx: { folder: 'ppt/', usual: ['ppt/presentation.xml'] },
};

const ROOT_RELATIONS = '_rels/.rels';
const RELATION = /<(?:\w+:)?Relationship\b[^>]*>/g;
const OFFICE_DOCUMENT_TYPE = /\bType\s*=\s*["'][^"']*\/officeDocument["']/;
const TARGET = /\bTarget\s*=\s*(?:"([^"]*)"|'([^']*)')/;
const SLIDE = /^ppt\/slides\/slide\d+\.xml$/;

/** The main parts the root relations name, as part names (lower case, without a leading "/"). */
async function namedMainParts(bytes: Uint8Array, entries: readonly ZipEntry[], limits: OfficeLimits): Promise<string[]> {
  if (!entries.some((entry) => entry.name === ROOT_RELATIONS)) return [];
  const [relations] = await readZipParts(bytes, limits, (entry) => entry.name === ROOT_RELATIONS);
  const xml = new TextDecoder().decode(relations.data);
  const targets: string[] = [];
  for (const [tag] of xml.matchAll(RELATION)) {
    if (!OFFICE_DOCUMENT_TYPE.test(tag)) continue;
    const target = TARGET.exec(tag);
    if (target) targets.push((target[1] ?? target[2]).replace(/^\/+/, '').toLowerCase());
  }
  return targets;
}

/** Whether a ZIP package holds the main part of the kind of `docExt` (docx, xlsx or pptx). */
async function holdsMainPart(bytes: Uint8Array, docExt: 'docx' | 'xlsx' | 'pptx', limits: OfficeLimits): Promise<boolean> {
  let entries: ZipEntry[];
  try {
    entries = zipDirectory(bytes);
  } catch {
    return false;
  }
  // Part names are compared without regard to case.
  const names = new Set(entries.map((entry) => entry.name.toLowerCase()));
  if (docExt === 'pptx' && entries.some((entry) => SLIDE.test(entry.name))) return true;
  const { folder, usual } = MAIN_PARTS[docExt];
  const candidates = [...(await namedMainParts(bytes, entries, limits)).filter((name) => name.startsWith(folder)), ...usual];
  return candidates.some((name) => names.has(name));
}

/**
 * Throws a NotOfKindError unless `bytes` are a document of the kind that
 * `docExt` ("docx", "xlsx", "xls" or "pptx") names; a package's root
 * relations are read within `limits`.
 */
export async function checkOfficeKind(bytes: Uint8Array, docExt: string, limits: OfficeLimits): Promise<void> {
  let fits: boolean;
  if (docExt === 'docx' || docExt === 'pptx') {
    fits = looksLikeZip(bytes) && (await holdsMainPart(bytes, docExt, limits));
  } else if (docExt === 'xlsx') {
    fits = isCompoundFile(bytes) || (looksLikeZip(bytes) && (await holdsMainPart(bytes, 'xlsx', limits)));
  } else {
    fits = isCompoundFile(bytes)
      || (looksLikeZip(bytes) ? await holdsMainPart(bytes, 'xlsx', limits) : isStandaloneBinaryWorkbook(bytes) || looksLikeText(bytes));
  }
  if (!fits) throw new NotOfKindError(docExt);
}
