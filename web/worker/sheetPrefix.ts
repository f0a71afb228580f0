// The first rows of a worksheet, read as its part is inflated. A sheet shows
// at most its first 1,000 rows, so a workbook of 50,000 rows need not be read
// whole: each sheet part is kept up to the rows shown (or fewer, when a sheet
// is so wide that those rows would hold too many cells) and closed there, and
// the rest of the part is only scanned, as it comes, for the sheet's extent,
// which its note gives. The shared-strings part is kept up to the last string
// the kept rows use. What is kept is what the workbook reader then reads, so a
// sheet costs the reader the same whatever its length.
//
// Every "<" in XML begins markup (text and attribute values escape it), so the
// parts are read tag by tag; a tag cut between two inflated pieces waits for
// the next piece.
/** A tag: "/" when it ends an element, its name without prefix, its attributes. */
const TAG = /<(\/?)(?:[A-Za-z_][\w.-]*:)?([A-Za-z_][\w.-]*)([^>]*)>/g;
const REF = /\sr\s*=\s*["']([A-Za-z]*)(\d*)["']/;
const SHARED = /\st\s*=\s*["']s["']/;

/** The column index (from 0) of column letters ("A" 0, "AA" 26). */
export function columnIndex(letters: string): number {
  let index = 0;
  for (const letter of letters.toUpperCase()) index = index * 26 + (letter.charCodeAt(0) - 64);
  return index - 1;
}

/** The qualified name of the element a tag's text opens or closes ("x:row"). */
function qualifiedName(tag: string): string {
  return tag.replace(/^<\/?/, '').split(/[\s/>]/, 1)[0];
}

/** Reads a part as text, tag by tag, as its pieces come, keeping its text until told to stop keeping. */
abstract class TagReader {
  private readonly decoder = new TextDecoder('utf-8');
  /** Text not read yet: a tag a piece cut off. */
  private rest = '';
  private readonly pieces: string[] = [];
  protected keeping = true;
  /** No more is needed: the pieces still to come are not read. */
  protected done = false;
  /** The name of the part's root element, to close it with. */
  protected root = '';

  /** Called for each tag; `text` is the whole tag. Its text is kept after it, while the keeping lasts. */
  protected abstract tag(closing: boolean, name: string, attributes: string, text: string): void;

  /** Takes the next piece of the inflated part. */
  take(piece: Uint8Array): void {
    if (this.done) return;
    let source = this.rest + this.decoder.decode(piece, { stream: true });
    const last = source.lastIndexOf('<');
    const end = last >= 0 && source.indexOf('>', last) < 0 ? last : source.length;
    this.rest = source.slice(end);
    source = source.slice(0, end);
    let at = 0;
    TAG.lastIndex = 0;
    for (let match = TAG.exec(source); match !== null && !this.done; match = TAG.exec(source)) {
      this.text(source.slice(at, match.index));
      at = TAG.lastIndex;
      if (this.root === '' && match[1] === '' && !match[0].startsWith('<?') && !match[0].startsWith('<!')) this.root = qualifiedName(match[0]);
      this.tag(match[1] === '/', match[2], match[3], match[0]);
      this.keep(match[0]);
    }
    if (!this.done) this.text(source.slice(at));
  }

  /** Text between tags; kept while the keeping lasts. */
  protected text(text: string): void {
    this.keep(text);
  }

  protected keep(text: string): void {
    if (this.keeping && text !== '') this.pieces.push(text);
  }

  /** How many pieces are kept: a place to go back to. */
  protected get mark(): number {
    return this.pieces.length;
  }

  /** Ends the keeping, dropping what was kept after `mark`, and closes the kept text with `closing`. */
  protected endKeeping(mark: number, closing: string): void {
    this.pieces.length = mark;
    this.pieces.push(closing);
    this.keeping = false;
  }

  protected keptBytes(): Uint8Array {
    return new TextEncoder().encode(this.pieces.join(''));
  }
}

/** What a worksheet's first rows hold, and how far the sheet goes. */
export interface SheetCut {
  /** The part as kept: its rows up to the cut, closed. */
  xml: Uint8Array;
  /** Whether rows were left out. */
  cut: boolean;
  /** Rows kept: the index of the first row left out, or of the row after the last. */
  keptRows: number;
  /** Cells kept. */
  keptCells: number;
  /** The sheet's extent over all its cells, counted from A1 (0 × 0 for none). */
  rows: number;
  cols: number;
  /** The highest shared-string index a kept cell uses; -1 for none. */
  sharedMax: number;
}

/**
 * Reads a worksheet part, keeping its rows while their index is below
 * `maxRows` and the cells kept stay within `maxCells`, and scans the rest for
 * the extent of its cells. A row or cell without its reference follows the one
 * before it.
 */
export class SheetPrefix extends TagReader {
  private row = -1;
  private col = -1;
  private lastRow = -1;
  private lastCol = -1;
  private keptCells = 0;
  private rowCells = 0;
  private rowMark = 0;
  private keptRows = 0;
  private cut = false;
  private sharedMax = -1;
  private sharedCell = false;
  private inValue = false;
  private sheetDataName = 'sheetData';

  constructor(
    private readonly maxRows: number,
    private readonly maxCells: number,
  ) {
    super();
  }

  protected tag(closing: boolean, name: string, attributes: string, text: string): void {
    if (name === 'sheetData' && !closing) this.sheetDataName = qualifiedName(text);
    if (name === 'row' && !closing) {
      const ref = REF.exec(attributes);
      this.row = ref?.[2] ? Number(ref[2]) - 1 : this.row + 1;
      this.col = -1;
      this.rowCells = 0;
      this.rowMark = this.mark;
      if (this.keeping && this.row >= this.maxRows) this.stopAt(this.rowMark, this.row);
      else if (this.keeping && attributes.trimEnd().endsWith('/')) this.keptRows = this.row + 1;
    } else if (name === 'row' && this.keeping) {
      if (this.keptCells + this.rowCells > this.maxCells) this.stopAt(this.rowMark, this.row);
      else {
        this.keptCells += this.rowCells;
        this.keptRows = this.row + 1;
      }
    } else if (name === 'c' && !closing) {
      const ref = REF.exec(attributes);
      if (ref?.[2]) this.row = Number(ref[2]) - 1;
      this.col = ref?.[1] ? columnIndex(ref[1]) : this.col + 1;
      this.lastRow = Math.max(this.lastRow, this.row);
      this.lastCol = Math.max(this.lastCol, this.col);
      this.rowCells += 1;
      this.sharedCell = SHARED.test(attributes);
    } else if (name === 'v') {
      this.inValue = !closing && this.sharedCell && this.keeping;
    }
  }

  protected text(text: string): void {
    if (this.inValue) {
      const index = Number(text.trim());
      if (Number.isInteger(index) && index > this.sharedMax) this.sharedMax = index;
    }
    super.text(text);
  }

  private stopAt(mark: number, row: number): void {
    this.cut = true;
    this.keptRows = row;
    this.endKeeping(mark, `</${this.sheetDataName}></${this.root}>`);
  }

  /** The part as kept, and what was found of the sheet. */
  finish(): SheetCut {
    return {
      xml: this.keptBytes(),
      cut: this.cut,
      keptRows: this.keptRows,
      keptCells: this.keptCells,
      rows: this.lastRow + 1,
      cols: this.lastCol + 1,
      sharedMax: this.sharedMax,
    };
  }
}

/** Reads a shared-strings part, keeping its first `count` strings (and closing it after them); reads nothing after. */
export class SharedStringsPrefix extends TagReader {
  private strings = 0;

  constructor(private readonly count: number) {
    super();
  }

  /** Whether the strings needed are all kept: the rest of the part need not be read. */
  get complete(): boolean {
    return this.done;
  }

  protected tag(closing: boolean, name: string, _attributes: string, text: string): void {
    if (name === 'sst' && !closing && this.count <= 0 && !text.endsWith('/>')) {
      this.keep(text);
      this.endKeeping(this.mark, `</${this.root}>`);
      this.done = true;
    } else if (name === 'si' && closing) {
      this.strings += 1;
      if (this.strings >= this.count) {
        this.keep(text);
        this.endKeeping(this.mark, `</${this.root}>`);
        this.done = true;
      }
    }
  }

  finish(): Uint8Array {
    return this.keptBytes();
  }
}
