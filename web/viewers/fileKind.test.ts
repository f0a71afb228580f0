import { describe, expect, it } from 'vitest';
import {
  CODE_LANGUAGES,
  DOC_EXTENSIONS,
  MEDIA_EXTENSIONS,
  detectFileKind,
  type FileKind,
} from './fileKind';

describe('detectFileKind', () => {
  const cases: Array<[string, FileKind]> = [
    // no "." in the file name
    ['/notes/README', { kind: 'plain' }],
    ['/src/Makefile', { kind: 'plain' }],
    ['Dockerfile', { kind: 'plain' }],
    ['/a/b.c/notes', { kind: 'plain' }],
    ['/notes/', { kind: 'plain' }],
    ['', { kind: 'plain' }],
    // a leading "." starts the extension
    ['/p/.env', { kind: 'code', language: 'ini' }],
    ['/p/.gitignore', { kind: 'plain' }],
    // only the last extension counts; an empty one is plain
    ['/a.tar.gz', { kind: 'plain' }],
    ['/x.', { kind: 'plain' }],
    ['/docs/Guide.MD', { kind: 'markdown' }],
    ['x.Mdx', { kind: 'markdown' }],
    ['/a/notes.markdown', { kind: 'markdown' }],
    ['/a/readme.md', { kind: 'markdown' }],
    ['/a/flow.drawio', { kind: 'drawio' }],
    ['/a/board.scap', { kind: 'scap' }],
    ['/a/data.CSV', { kind: 'csv' }],
    // media before code: svg is a picture
    ['/img/logo.svg', { kind: 'image' }],
    ['/img/photo.JPG', { kind: 'image' }],
    ['/a/paper.pdf', { kind: 'image' }],
    ['/a/song.flac', { kind: 'image' }],
    ['/a/clip.mov', { kind: 'image' }],
    ['/a/b.xls', { kind: 'doc' }],
    ['/a/b.doc', { kind: 'doc' }],
    ['/a/b.PPTX', { kind: 'doc' }],
    ['/src/build.mk', { kind: 'code', language: 'makefile' }],
    ['/src/app.dockerfile', { kind: 'code', language: 'dockerfile' }],
    ['/site/page.html', { kind: 'code', language: 'xml' }],
    ['/site/data.xml', { kind: 'code', language: 'xml' }],
    ['/src/main.rs', { kind: 'code', language: 'rust' }],
    ['/src/x.H', { kind: 'code', language: 'c' }],
    ['/src/x.hh', { kind: 'code', language: 'cpp' }],
    ['/src/x.m', { kind: 'code', language: 'objectivec' }],
    ['/src/x.R', { kind: 'code', language: 'r' }],
    ['/src/x.cmd', { kind: 'code', language: 'dos' }],
    ['/src/x.tsx', { kind: 'code', language: 'typescript' }],
    ['/src/x.cjs', { kind: 'code', language: 'javascript' }],
    ['/src/x.jsonc', { kind: 'code', language: 'json' }],
    ['/src/gradle.properties', { kind: 'code', language: 'ini' }],
    ['/a/notes.txt', { kind: 'plain' }],
    ['/a/table.tsv', { kind: 'plain' }],
    ['/a/run.log', { kind: 'plain' }],
    // names of Object.prototype members are ordinary unknown extensions
    ['/a/x.constructor', { kind: 'plain' }],
    ['/a/x.__proto__', { kind: 'plain' }],
    ['/a/x.toString', { kind: 'plain' }],
    ['/a/x.hasOwnProperty', { kind: 'plain' }],
  ];

  it.each(cases)('%j -> %j', (path, expected) => {
    expect(detectFileKind(path)).toStrictEqual(expected);
  });

  it('adds a language only to kind "code"', () => {
    for (const [path] of cases) {
      const kind = detectFileKind(path);
      expect('language' in kind).toBe(kind.kind === 'code');
    }
  });
});

describe('extension tables', () => {
  it('hold the documented number of entries, all lower case without a dot', () => {
    expect(DOC_EXTENSIONS.size).toBe(5);
    expect(MEDIA_EXTENSIONS.size).toBe(18);
    expect(CODE_LANGUAGES.size).toBe(65);
    const all = [...DOC_EXTENSIONS, ...MEDIA_EXTENSIONS, ...CODE_LANGUAGES.keys()];
    for (const ext of all) expect(ext).toMatch(/^[a-z0-9]+$/);
  });

  it('classify every entry of each table as that table says', () => {
    for (const ext of MEDIA_EXTENSIONS) expect(detectFileKind('/f.' + ext)).toStrictEqual({ kind: 'image' });
    for (const ext of DOC_EXTENSIONS) expect(detectFileKind('/f.' + ext)).toStrictEqual({ kind: 'doc' });
    for (const [ext, language] of CODE_LANGUAGES) {
      expect(detectFileKind('/F.' + ext.toUpperCase())).toStrictEqual({ kind: 'code', language });
    }
  });
});
