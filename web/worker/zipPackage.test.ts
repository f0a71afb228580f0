import { deflateRawSync } from 'node:zlib';
import JSZip from 'jszip';
import { describe, expect, it } from 'vitest';
import { DocLimitError, OFFICE_LIMITS, enforce, type DocLimit, type OfficeLimits } from './officeLimits';
import { countElements, inflateCounted, readZipParts, storedZip, zipDirectory, type ZipPart } from './zipPackage';

interface FixturePart {
  name: string;
  data: Uint8Array;
  /** Deflated (the default) or stored. */
  deflate?: boolean;
  /** The size the directory declares; the true one by default. */
  declared?: number;
}

/**
 * A ZIP archive written byte by byte, so that its directory can say what a
 * test wants it to say (a bomb's directory declares a few bytes).
 */
function zipOf(parts: FixturePart[]): Uint8Array {
  const chunks: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const part of parts) {
    const name = new TextEncoder().encode(part.name);
    const body = part.deflate === false ? part.data : new Uint8Array(deflateRawSync(part.data));
    const declared = part.declared ?? part.data.length;
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(8, part.deflate === false ? 0 : 8, true);
    local.setUint32(18, body.length, true);
    local.setUint32(22, declared, true);
    local.setUint16(26, name.length, true);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(10, part.deflate === false ? 0 : 8, true);
    entry.setUint32(20, body.length, true);
    entry.setUint32(24, declared, true);
    entry.setUint16(28, name.length, true);
    entry.setUint32(42, offset, true);
    chunks.push(new Uint8Array(local.buffer), name, body);
    central.push(new Uint8Array(entry.buffer), name);
    offset += 30 + name.length + body.length;
  }
  const centralSize = central.reduce((sum, chunk) => sum + chunk.length, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, parts.length, true);
  end.setUint16(10, parts.length, true);
  end.setUint32(12, centralSize, true);
  end.setUint32(16, offset, true);
  const all = [...chunks, ...central, new Uint8Array(end.buffer)];
  const out = new Uint8Array(all.reduce((sum, chunk) => sum + chunk.length, 0));
  let at = 0;
  for (const chunk of all) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

const limitsWith = (changes: Partial<Record<DocLimit, number>>): OfficeLimits => ({ ...OFFICE_LIMITS, ...changes });

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (failure) {
    return failure;
  }
  return null;
}

describe('the bounds', () => {
  const cases = (Object.entries(OFFICE_LIMITS) as Array<[DocLimit, number]>).flatMap(([limit, bound]) => [
    { limit, count: bound - 1, where: 'just under', passes: true },
    { limit, count: bound, where: 'at', passes: true },
    { limit, count: bound + 1, where: 'just over', passes: false },
  ]);
  it.each(cases)('$limit: a count $where its bound passes: $passes', ({ limit, count, passes }) => {
    if (passes) expect(() => enforce(limit, count)).not.toThrow();
    else expect(() => enforce(limit, count)).toThrow(new DocLimitError(limit, OFFICE_LIMITS[limit]));
  });
});

describe('reading a package within its bounds', () => {
  const KIB = 1024;
  const zeros = (size: number) => new Uint8Array(size);

  it.each([
    { bound: 64 * KIB - 1, where: 'just over', fails: true },
    { bound: 64 * KIB, where: 'at', fails: false },
    { bound: 64 * KIB + 1, where: 'just under', fails: false },
  ])('a part that expands $where the bound of one part fails: $fails', async ({ bound, fails }) => {
    const bytes = zipOf([{ name: 'a.xml', data: zeros(64 * KIB) }]);
    const failure = await failureOf(readZipParts(bytes, limitsWith({ partBytes: bound })));
    expect(failure).toEqual(fails ? new DocLimitError('partBytes', bound) : null);
  });

  it.each([
    { bound: 3 * 40 * KIB - 1, where: 'just over', fails: true },
    { bound: 3 * 40 * KIB, where: 'at', fails: false },
    { bound: 3 * 40 * KIB + 1, where: 'just under', fails: false },
  ])('parts that expand $where the bound of the whole together fail: $fails', async ({ bound, fails }) => {
    const bytes = zipOf(['a', 'b', 'c'].map((name) => ({ name, data: zeros(40 * KIB) })));
    const failure = await failureOf(readZipParts(bytes, limitsWith({ partBytes: 40 * KIB, packageBytes: bound })));
    expect(failure).toEqual(fails ? new DocLimitError('packageBytes', bound) : null);
  });

  it('stops a bomb whose directory declares a few bytes once what it inflated passes the bound', async () => {
    // 64 MiB of zeros in some 64 KB, declared as 100 bytes.
    const bomb = zipOf([{ name: 'ppt/slides/slide1.xml', data: zeros(64 * 1024 * KIB), declared: 100 }]);
    expect(bomb.length).toBeLessThan(100 * KIB);
    expect(zipDirectory(bomb)[0].declaredSize).toBe(100);
    expect(await failureOf(readZipParts(bomb, limitsWith({ partBytes: 1024 * KIB })))).toEqual(new DocLimitError('partBytes', 1024 * KIB));
  });

  it('stops inflating a bomb within one step of the bound', async () => {
    const bound = 1024 * KIB;
    let seen = 0;
    const inflating = inflateCounted(new Uint8Array(deflateRawSync(zeros(256 * 1024 * KIB))), (bytes, soFar) => {
      seen = soFar;
      if (soFar > bound) throw new DocLimitError('partBytes', bound);
    });
    expect(await failureOf(inflating)).toEqual(new DocLimitError('partBytes', bound));
    // One step of 16 KiB of input inflates to at most some 16.5 MiB.
    expect(seen).toBeLessThan(bound + 17 * 1024 * KIB);
  });

  it.each([
    { name: 'a part', parts: [{ name: 'a', data: zeros(10), declared: 2 * 1024 * KIB }], limit: 'partBytes' as const, bound: 1024 * KIB },
    {
      name: 'the parts together',
      parts: ['a', 'b', 'c'].map((name) => ({ name, data: zeros(10), declared: 600 * KIB })),
      limit: 'packageBytes' as const,
      bound: 1024 * KIB,
    },
  ])('refuses a package whose directory declares more than its bound for $name, before inflating any of it', async ({ parts, limit, bound }) => {
    // The parts are no deflate streams at all: inflating them would fail otherwise.
    const bytes = zipOf(parts.map((part) => ({ ...part, deflate: false })));
    const broken = zipOf(parts.map((part) => ({ ...part, data: new Uint8Array([0xff, 0xff, 0xff]), deflate: true })));
    for (const package_ of [bytes, broken]) {
      expect(await failureOf(readZipParts(package_, limitsWith({ partBytes: 1024 * KIB, packageBytes: 1024 * KIB })))).toEqual(
        new DocLimitError(limit, bound),
      );
    }
  });

  it('reads only the parts asked for: a bomb beside them costs nothing', async () => {
    const bytes = zipOf([
      { name: 'ppt/media/bomb.bin', data: zeros(8 * 1024 * KIB) },
      { name: 'ppt/slides/slide1.xml', data: new TextEncoder().encode('<a:p/>') },
    ]);
    const parts = await readZipParts(bytes, limitsWith({ partBytes: KIB }), (entry) => entry.name.startsWith('ppt/slides/'));
    expect(parts.map((part) => part.entry.name)).toEqual(['ppt/slides/slide1.xml']);
  });

  it('keeps of a part read in part only what its reader keeps, and stops inflating once it needs no more', async () => {
    const bytes = zipOf([
      { name: 'xl/worksheets/sheet1.xml', data: zeros(8 * 1024 * KIB) },
      { name: 'xl/workbook.xml', data: zeros(10) },
    ]);
    let taken = 0;
    const parts = await readZipParts(bytes, limitsWith({ partBytes: KIB, packageBytes: KIB }), () => true, {
      prefixOf: (entry) =>
        entry.name.startsWith('xl/worksheets/')
          ? {
              take: (piece) => {
                taken += piece.length;
                return false;
              },
              kept: () => new Uint8Array(100),
            }
          : null,
    });
    expect(parts.map((part) => [part.entry.name, part.data.length])).toEqual([
      ['xl/worksheets/sheet1.xml', 100],
      ['xl/workbook.xml', 10],
    ]);
    expect(taken).toBeLessThan(2 * 1024 * KIB);
  });

  it.each([
    { bound: 4 * 1024 * KIB - 1, where: 'just over', fails: true },
    { bound: 4 * 1024 * KIB, where: 'at', fails: false },
  ])('refuses a part read in part that inflates $where its own bound: $fails', async ({ bound, fails }) => {
    const bytes = zipOf([{ name: 'xl/worksheets/sheet1.xml', data: zeros(4 * 1024 * KIB) }]);
    const failure = await failureOf(
      readZipParts(bytes, limitsWith({ partBytes: KIB, sheetBytes: bound }), () => true, { prefixOf: () => ({ take: () => true, kept: () => zeros(1) }) }),
    );
    expect(failure).toEqual(fails ? new DocLimitError('sheetBytes', bound) : null);
  });

  it.each([
    { name: 'no package at all', bytes: new TextEncoder().encode('not a zip'), message: /not a ZIP package/ },
    { name: 'a directory pointing past the end', bytes: zipOf([{ name: 'a', data: zeros(10) }]).subarray(0, 20), message: /not a ZIP package|damaged/ },
  ])('fails on $name with a plain error', async ({ bytes, message }) => {
    const failure = await failureOf(readZipParts(bytes, OFFICE_LIMITS));
    expect(failure).toBeInstanceOf(Error);
    expect(failure).not.toBeInstanceOf(DocLimitError);
    expect(String(failure)).toMatch(message);
  });
});

describe('a package rebuilt from the parts read', () => {
  it('holds the same parts, stored, with their names, for the libraries to read', async () => {
    const source = new JSZip();
    source.file('word/document.xml', '<w:document>文字</w:document>');
    source.file('[Content_Types].xml', '<Types/>');
    source.file('word/media/image1.png', new Uint8Array([137, 80, 78, 71, 0, 1, 2]));
    const bytes = new Uint8Array(await source.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }));
    const rebuilt = storedZip(await readZipParts(bytes, OFFICE_LIMITS));
    const read = await JSZip.loadAsync(rebuilt, { checkCRC32: true });
    expect(Object.keys(read.files).sort()).toEqual(Object.keys(source.files).sort());
    expect(await read.file('word/document.xml')?.async('string')).toBe('<w:document>文字</w:document>');
    expect([...((await read.file('word/media/image1.png')?.async('uint8array')) ?? [])]).toEqual([137, 80, 78, 71, 0, 1, 2]);
    expect(new Set(zipDirectory(rebuilt).map((entry) => entry.method))).toEqual(new Set([0]));
  });
});

describe('counting elements', () => {
  const part = (text: string): ZipPart => ({
    entry: { name: 'x', nameBytes: new Uint8Array(), flags: 0, method: 0, crc: 0, compressedSize: 0, declaredSize: 0, localOffset: 0 },
    data: new TextEncoder().encode(text),
  });

  it.each([
    { xml: '<w:p><w:pPr/><w:r><w:t>a</w:t></w:r></w:p>', elements: 4, p: 1 },
    { xml: '<?xml version="1.0"?><w:p/><w:p\n/><p>x</p><x:p a="1">', elements: 4, p: 4 },
    { xml: '<w:pict/><w:tc><w:p/></w:tc><!-- note --></w:tc>', elements: 3, p: 1 },
    { xml: '\uFEFF  <a:tc></a:tc><a:tc/>', elements: 2, p: 0 },
    { xml: 'PK binary <w:p> that is no XML part', elements: 0, p: 0 },
  ])('$xml: $elements elements, $p paragraphs', ({ xml, elements, p }) => {
    const counted = countElements([part(xml)], ['p', 'tc']);
    expect(counted.elements).toBe(elements);
    expect(counted.named.get('p')).toBe(p);
  });
});
