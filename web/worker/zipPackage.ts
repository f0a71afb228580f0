// Reading an office package (a ZIP archive) within bounds. The sizes its
// directory declares are read first, and a package that declares more than
// its bounds is refused before anything is inflated; but a directory can lie,
// so every part is inflated here with its bytes counted as they come, and the
// inflation stops as soon as a part, or all the parts together, pass their
// bound. The converters' libraries then get a package rebuilt from the parts
// read here, stored without compression: they read exactly the bytes counted
// here, and cannot be led by a directory of their own reading to inflate more.
import { DocLimitError, enforce, type OfficeLimits } from './officeLimits';

/** One part as the package's central directory describes it. */
export interface ZipEntry {
  name: string;
  /** The name as stored, for a package rebuilt from the parts. */
  nameBytes: Uint8Array;
  /** Bit 11: the name is UTF-8. */
  flags: number;
  /** 0 stored, 8 deflated. */
  method: number;
  crc: number;
  compressedSize: number;
  /** What the directory says the part expands to (not trusted). */
  declaredSize: number;
  /** Where the part's local header starts. */
  localOffset: number;
}

/** A part read out of the package. */
export interface ZipPart {
  entry: ZipEntry;
  data: Uint8Array;
}

const LOCAL_HEADER = 0x04034b50;
const CENTRAL_HEADER = 0x02014b50;
const END_OF_DIRECTORY = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const SATURATED_16 = 0xffff;
const SATURATED_32 = 0xffffffff;

/** Bytes of compressed input handed to the inflater at a time: deflate expands by at most about 1032 times, so one step yields at most some 16 MB before it is counted. */
const INFLATE_STEP = 16 * 1024;

function damaged(what: string): Error {
  return new Error('the package is damaged: ' + what);
}

class Reader {
  private readonly view: DataView;
  constructor(readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  has(at: number, length: number): boolean {
    return at >= 0 && at + length <= this.bytes.length;
  }
  u16(at: number): number {
    if (!this.has(at, 2)) throw damaged('it ends early');
    return this.view.getUint16(at, true);
  }
  u32(at: number): number {
    if (!this.has(at, 4)) throw damaged('it ends early');
    return this.view.getUint32(at, true);
  }
  u64(at: number): number {
    const low = this.u32(at);
    const high = this.u32(at + 4);
    if (high >= 0x200000) throw damaged('a size beyond any file');
    return high * 0x100000000 + low;
  }
}

/** Whether `bytes` begin as a ZIP archive does. */
export function looksLikeZip(bytes: Uint8Array): boolean {
  return bytes.length >= 4 && new Reader(bytes).u32(0) === LOCAL_HEADER;
}

function findEndOfDirectory(reader: Reader): number {
  const last = reader.bytes.length - 22;
  // The record ends the file but for a comment of at most 65,535 bytes.
  for (let at = last; at >= 0 && at >= last - 0xffff; at--) {
    if (reader.bytes[at] === 0x50 && reader.u32(at) === END_OF_DIRECTORY) return at;
  }
  throw new Error('not a ZIP package (no end of its directory)');
}

const utf8 = new TextDecoder('utf-8');
const latin1 = new TextDecoder('latin1');

/**
 * The parts the package's central directory lists, in its order. Throws on a
 * package that is not a ZIP archive or whose directory runs past its end.
 */
export function zipDirectory(bytes: Uint8Array): ZipEntry[] {
  const reader = new Reader(bytes);
  const end = findEndOfDirectory(reader);
  let count = reader.u16(end + 10);
  let directorySize = reader.u32(end + 12);
  let directoryAt = reader.u32(end + 16);
  if (count === SATURATED_16 || directorySize === SATURATED_32 || directoryAt === SATURATED_32) {
    const locator = end - 20;
    if (reader.has(locator, 20) && reader.u32(locator) === ZIP64_LOCATOR) {
      const record = reader.u64(locator + 8);
      if (reader.u32(record) !== ZIP64_END) throw damaged('its ZIP64 directory record is missing');
      count = reader.u64(record + 32);
      directorySize = reader.u64(record + 40);
      directoryAt = reader.u64(record + 48);
    }
  }
  if (!reader.has(directoryAt, directorySize)) throw damaged('its directory lies outside the file');
  const entries: ZipEntry[] = [];
  let at = directoryAt;
  for (let index = 0; index < count; index++) {
    if (reader.u32(at) !== CENTRAL_HEADER) throw damaged('its directory breaks off');
    const flags = reader.u16(at + 8);
    const method = reader.u16(at + 10);
    const crc = reader.u32(at + 16);
    let compressedSize = reader.u32(at + 20);
    let declaredSize = reader.u32(at + 24);
    const nameLength = reader.u16(at + 28);
    const extraLength = reader.u16(at + 30);
    const commentLength = reader.u16(at + 32);
    let localOffset = reader.u32(at + 42);
    const nameAt = at + 46;
    if (!reader.has(nameAt, nameLength + extraLength)) throw damaged('its directory ends early');
    const nameBytes = bytes.subarray(nameAt, nameAt + nameLength);
    // ZIP64: the sizes and offset that did not fit stand in an extra field, in this order.
    for (let extra = nameAt + nameLength; extra + 4 <= nameAt + nameLength + extraLength; ) {
      const id = reader.u16(extra);
      const size = reader.u16(extra + 2);
      if (id === 0x0001) {
        let field = extra + 4;
        if (declaredSize === SATURATED_32) (declaredSize = reader.u64(field)), (field += 8);
        if (compressedSize === SATURATED_32) (compressedSize = reader.u64(field)), (field += 8);
        if (localOffset === SATURATED_32) localOffset = reader.u64(field);
      }
      extra += 4 + size;
    }
    const name = (flags & 0x800 ? utf8 : latin1).decode(nameBytes);
    entries.push({ name, nameBytes, flags, method, crc, compressedSize, declaredSize, localOffset });
    at = nameAt + nameLength + extraLength + commentLength;
  }
  return entries;
}

/** Counts expanded bytes against the bounds of one part and of all parts together. */
export class ExpansionBudget {
  private total = 0;
  constructor(private readonly limits: OfficeLimits) {}

  /** Takes `bytes` more of a part that has now expanded to `partSoFar`; throws beyond a bound. */
  take(bytes: number, partSoFar: number): void {
    this.total += bytes;
    enforce('partBytes', partSoFar, this.limits);
    enforce('packageBytes', this.total, this.limits);
  }
}

/**
 * Inflates raw deflate `input`, handing each piece of output to `onPiece`
 * (which throws to stop with a failure, or answers false when it needs no
 * more). Input goes in small steps, so that no step can yield much more than
 * a bound before it is seen.
 */
export async function inflateStream(input: Uint8Array, onPiece: (piece: Uint8Array) => boolean | void): Promise<void> {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const feeding = (async () => {
    for (let at = 0; at < input.length; at += INFLATE_STEP) {
      await writer.ready;
      await writer.write(input.slice(at, at + INFLATE_STEP));
    }
    await writer.close();
  })();
  // A failure of the feeding shows in the reading; this only keeps it from being unhandled.
  feeding.catch(() => undefined);
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (onPiece(value) === false) {
        reader.cancel().catch(() => undefined);
        writer.abort().catch(() => undefined);
        return;
      }
    }
  } catch (failure) {
    reader.cancel().catch(() => undefined);
    writer.abort().catch(() => undefined);
    throw failure;
  }
}

/**
 * Inflates raw deflate `input`, reporting each piece of output to `counted`
 * (which throws to stop) before it is kept.
 */
export async function inflateCounted(input: Uint8Array, counted: (bytes: number, soFar: number) => void): Promise<Uint8Array> {
  const pieces: Uint8Array[] = [];
  let size = 0;
  await inflateStream(input, (piece) => {
    size += piece.length;
    counted(piece.length, size);
    pieces.push(piece);
  });
  if (pieces.length === 1) return pieces[0];
  const whole = new Uint8Array(size);
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.length;
  }
  return whole;
}

/**
 * A part read in part: it takes the part's inflated pieces as they come,
 * keeping what it needs (`take` answers false once it needs no more), and
 * gives what it kept at the end. The bytes it takes count against
 * `sheetBytes`; only what it keeps counts against the package's bounds.
 */
export interface PartPrefix {
  take(piece: Uint8Array): boolean | void;
  kept(): Uint8Array;
}

/**
 * The parts of the package that `wanted` picks (all by default), inflated
 * within `limits`: their declared sizes are checked first, then every byte
 * inflated. A part for which `prefixOf` gives a reader is read through it
 * (only what it keeps is the part). Parts read in several calls share one
 * `budget`. Throws a DocLimitError beyond a bound, an Error on a package that
 * cannot be read.
 */
export async function readZipParts(
  bytes: Uint8Array,
  limits: OfficeLimits,
  wanted: (entry: ZipEntry) => boolean = () => true,
  { prefixOf, budget = new ExpansionBudget(limits) }: { prefixOf?: (entry: ZipEntry) => PartPrefix | null; budget?: ExpansionBudget } = {},
): Promise<ZipPart[]> {
  const entries = zipDirectory(bytes).filter(wanted);
  let declared = 0;
  const checkDeclared = (entry: ZipEntry) => {
    enforce('partBytes', entry.declaredSize, limits);
    declared += entry.declaredSize;
    enforce('packageBytes', declared, limits);
  };
  // Without readers every part is read whole: all are checked before any is inflated.
  if (!prefixOf) entries.forEach(checkDeclared);
  const reader = new Reader(bytes);
  const parts: ZipPart[] = [];
  for (const entry of entries) {
    if (entry.flags & 0x1) throw new Error(`the part ${entry.name} is encrypted`);
    const at = entry.localOffset;
    if (reader.u32(at) !== LOCAL_HEADER) throw damaged(`the part ${entry.name} is missing`);
    const start = at + 30 + reader.u16(at + 26) + reader.u16(at + 28);
    if (!reader.has(start, entry.compressedSize)) throw damaged(`the part ${entry.name} runs past its end`);
    const stored = bytes.subarray(start, start + entry.compressedSize);
    if (entry.method !== 0 && entry.method !== 8) {
      throw new Error(`the part ${entry.name} is compressed with method ${entry.method}, which cannot be read`);
    }
    const prefix = prefixOf?.(entry) ?? null;
    if (prefixOf && !prefix) checkDeclared(entry);
    let data: Uint8Array;
    try {
      if (prefix) {
        let scanned = 0;
        const take = (piece: Uint8Array) => {
          scanned += piece.length;
          enforce('sheetBytes', scanned, limits);
          return prefix.take(piece);
        };
        if (entry.method === 0) take(stored);
        else await inflateStream(stored, take);
        data = prefix.kept();
        budget.take(data.length, data.length);
      } else if (entry.method === 0) {
        budget.take(stored.length, stored.length);
        data = stored;
      } else {
        data = await inflateCounted(stored, (piece, soFar) => budget.take(piece, soFar));
      }
    } catch (failure) {
      if (failure instanceof DocLimitError || entry.method === 0) throw failure;
      throw damaged(`the part ${entry.name} cannot be inflated (${failure instanceof Error ? failure.message : String(failure)})`);
    }
    parts.push({ entry, data });
  }
  return parts;
}

/**
 * A ZIP archive of `parts`, stored without compression, with their names,
 * name encodings and checksums as they were.
 */
export function storedZip(parts: readonly ZipPart[]): Uint8Array {
  if (parts.length > SATURATED_16) throw new Error('the package holds more than 65,535 parts');
  let size = 22;
  for (const { entry, data } of parts) size += 30 + 46 + 2 * entry.nameBytes.length + data.length;
  const out = new Uint8Array(size);
  const view = new DataView(out.buffer);
  const offsets: number[] = [];
  let at = 0;
  for (const { entry, data } of parts) {
    offsets.push(at);
    view.setUint32(at, LOCAL_HEADER, true);
    view.setUint16(at + 4, 20, true); // version needed to extract
    view.setUint16(at + 6, entry.flags & 0x800, true);
    view.setUint32(at + 14, entry.crc, true);
    view.setUint32(at + 18, data.length, true);
    view.setUint32(at + 22, data.length, true);
    view.setUint16(at + 26, entry.nameBytes.length, true);
    out.set(entry.nameBytes, at + 30);
    at += 30 + entry.nameBytes.length;
    out.set(data, at);
    at += data.length;
  }
  const directoryAt = at;
  parts.forEach(({ entry, data }, index) => {
    view.setUint32(at, CENTRAL_HEADER, true);
    view.setUint16(at + 4, 20, true); // version made by
    view.setUint16(at + 6, 20, true); // version needed to extract
    view.setUint16(at + 8, entry.flags & 0x800, true);
    view.setUint32(at + 16, entry.crc, true);
    view.setUint32(at + 20, data.length, true);
    view.setUint32(at + 24, data.length, true);
    view.setUint16(at + 28, entry.nameBytes.length, true);
    view.setUint32(at + 42, offsets[index], true);
    out.set(entry.nameBytes, at + 46);
    at += 46 + entry.nameBytes.length;
  });
  view.setUint32(at, END_OF_DIRECTORY, true);
  view.setUint16(at + 8, parts.length, true);
  view.setUint16(at + 10, parts.length, true);
  view.setUint32(at + 12, at - directoryAt, true);
  view.setUint32(at + 16, directoryAt, true);
  return out;
}

/** The elements of XML parts: how many in all, and how many of each local name asked for. */
export interface ElementCount {
  elements: number;
  named: Map<string, number>;
}

const LT = 0x3c;

function isNameStart(byte: number): boolean {
  return (byte >= 0x61 && byte <= 0x7a) || (byte >= 0x41 && byte <= 0x5a) || byte === 0x5f || byte >= 0x80;
}

function endsName(byte: number): boolean {
  return byte === 0x20 || byte === 0x2f || byte === 0x3e || byte === 0x09 || byte === 0x0a || byte === 0x0d || byte === LT;
}

/** Longer names are not looked at (none of the names counted is near it). */
const LONGEST_NAME = 256;

/** Whether a part is XML text: its first character other than white space (after a byte-order mark) is "<". */
export function isXmlPart(data: Uint8Array): boolean {
  let at = data[0] === 0xef && data[1] === 0xbb && data[2] === 0xbf ? 3 : 0;
  while (at < data.length && (data[at] === 0x20 || data[at] === 0x09 || data[at] === 0x0a || data[at] === 0x0d)) at++;
  return data[at] === LT;
}

/**
 * Counts the start tags in the XML parts among `parts` (markup, comments and
 * closing tags aside), and those whose local name (the name after any
 * prefix) is one of `names`. Text and attribute values hold no "<", so every
 * "<" before a name begins an element.
 */
export function countElements(parts: readonly ZipPart[], names: readonly string[]): ElementCount {
  const named = new Map(names.map((name) => [name, 0]));
  const longest = Math.max(0, ...names.map((name) => name.length));
  let elements = 0;
  for (const { data } of parts) {
    if (!isXmlPart(data)) continue;
    for (let at = data.indexOf(LT); at >= 0; at = data.indexOf(LT, at + 1)) {
      if (!isNameStart(data[at + 1])) continue;
      elements++;
      // The local name: from after the last ":" to the end of the name.
      let local = at + 1;
      let end = at + 1;
      const stop = Math.min(data.length, at + 1 + LONGEST_NAME);
      while (end < stop && !endsName(data[end])) {
        if (data[end] === 0x3a) local = end + 1;
        end++;
      }
      const length = end - local;
      if (length === 0 || length > longest) continue;
      let name = '';
      for (let k = local; k < end; k++) name += String.fromCharCode(data[k]);
      const count = named.get(name);
      if (count !== undefined) named.set(name, count + 1);
    }
  }
  return { elements, named };
}
