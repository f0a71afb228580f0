import { describe, expect, it } from 'vitest';
import { RENDERERS } from './renderers';
import { KIND_RECORDS, recordOf, viewRecordFor } from './registry';
import { CODE_LANGUAGES, DOC_EXTENSIONS, MEDIA_EXTENSIONS } from './tables';

describe('the kind records', () => {
  it.each([
    ['pictures', ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico'], 'image', 'picture'],
    ['PDF', ['pdf'], 'image', 'pdf'],
    ['video', ['mp4', 'm4v', 'mov', 'webm'], 'image', 'video'],
    ['audio', ['mp3', 'm4a', 'wav', 'aac', 'flac'], 'image', 'audio'],
    ['office documents', [...DOC_EXTENSIONS], 'doc', 'doc'],
    ['Markdown', ['md', 'markdown', 'mdx'], 'markdown', 'markdown'],
    ['drawio diagrams', ['drawio'], 'drawio', 'drawio'],
    ['Scapple boards', ['scap'], 'scap', 'scap'],
    ['tables', ['csv'], 'csv', 'csv'],
  ])('give %s their kind and sub-kind', (_name, extensions, kind, id) => {
    for (const ext of extensions) expect([ext, recordOf('/f.' + ext).kind, recordOf('/f.' + ext).id]).toEqual([ext, kind, id]);
  });

  it('split the media table into its four sub-kinds and claim nothing else as media', () => {
    const media = KIND_RECORDS.filter((record) => record.kind === 'image').flatMap((record) => record.extensions);
    expect(new Set(media)).toEqual(MEDIA_EXTENSIONS);
    expect(media).toHaveLength(MEDIA_EXTENSIONS.size);
  });

  it('give every code extension its language', () => {
    for (const [ext, language] of CODE_LANGUAGES) {
      const record = recordOf('/f.' + ext);
      expect([ext, record.id, record.languageOf?.(ext)]).toEqual([ext, 'code', language]);
    }
  });

  it('never claim an extension twice', () => {
    const all = KIND_RECORDS.flatMap((record) => record.extensions);
    expect(all.filter((ext, i) => all.indexOf(ext) !== i)).toEqual([]);
  });

  it('have unique ids', () => {
    const ids = KIND_RECORDS.map((record) => record.id);
    expect(new Set(ids).size).toBe(ids.length);
  });

  it.each([
    // id, editable, counts for eviction, zoom family, min, max, numbered lines, content search
    ['markdown', true, true, null, 0.5, 3, false, true],
    ['code', true, true, null, 0.5, 3, true, true],
    ['plain', true, true, null, 0.5, 3, true, true],
    ['csv', true, true, null, 0.5, 3, false, true],
    ['doc', false, true, null, 0.5, 3, false, true],
    ['drawio', true, true, 'board', 1, 10, false, true],
    ['scap', true, true, 'board', 1, 10, false, true],
    ['picture', false, false, 'image', 0.5, 3, false, false],
    ['pdf', false, false, 'image', 0.5, 3, false, false],
    ['audio', false, false, 'image', 0.5, 3, false, false],
    ['video', false, false, 'image', 0.5, 3, false, false],
  ])('say of %s: editable %s, counted %s, zoom %s %s..%s, lines %s, search %s', (id, ...expected) => {
    const record = KIND_RECORDS.find((candidate) => candidate.id === id)!;
    const { editable, countsForEviction, zoom, numberedLines, contentSearch } = record;
    expect([editable, countsForEviction, zoom.family, zoom.min, zoom.max, numberedLines, contentSearch]).toEqual(expected);
  });

  it('agree with the worker list on which kinds render in the worker', () => {
    const inWorker = KIND_RECORDS.filter((record) => record.rendersInWorker).map((record) => record.id);
    expect(inWorker.sort()).toEqual([...RENDERERS.keys()].sort());
  });

  it.each([
    ['image', '/p/clip.mp4', 'video'],
    ['image', undefined, 'picture'],
    ['code', '/p/notes.txt', 'code'],
    ['no such kind', undefined, 'plain'],
  ])('give a %s view of %s the record %s', (mode, path, id) => {
    expect(viewRecordFor(mode, path).id).toBe(id);
  });
});
