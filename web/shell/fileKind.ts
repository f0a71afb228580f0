// Classification of a document by its path alone. Every decision that depends on
// what a document is (how its content is read, which view shows it, whether it
// may be edited, which zoom it follows) comes from `detectFileKind`.

export type FileKindName =
  | 'markdown'
  | 'drawio'
  | 'scap'
  | 'csv'
  | 'image'
  | 'doc'
  | 'code'
  | 'plain';

export interface FileKind {
  kind: FileKindName;
  /** The highlighter language; present only for kind "code". */
  language?: string;
}

/** Word, Excel and PowerPoint documents, shown as converted pages. */
export const DOC_EXTENSIONS: ReadonlySet<string> = new Set(['docx', 'doc', 'xlsx', 'xls', 'pptx']);

/** Pictures, PDF, video and audio: the views load these files themselves. */
export const MEDIA_EXTENSIONS: ReadonlySet<string> = new Set([
  // pictures
  'png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico',
  // PDF
  'pdf',
  // video
  'mp4', 'm4v', 'mov', 'webm',
  // audio
  'mp3', 'm4a', 'wav', 'aac', 'flac',
]);

const LANGUAGE_EXTENSIONS: ReadonlyArray<readonly [string, readonly string[]]> = [
  ['rust', ['rs']],
  ['go', ['go']],
  ['python', ['py', 'pyi']],
  ['ruby', ['rb']],
  ['php', ['php']],
  ['java', ['java']],
  ['kotlin', ['kt', 'kts']],
  ['swift', ['swift']],
  ['objectivec', ['m', 'mm']],
  ['c', ['c', 'h']],
  ['cpp', ['cpp', 'hpp', 'cc', 'hh', 'cxx']],
  ['csharp', ['cs']],
  ['scala', ['scala']],
  ['lua', ['lua']],
  ['perl', ['pl', 'pm']],
  ['r', ['r']],
  ['sql', ['sql']],
  ['graphql', ['graphql', 'gql']],
  ['bash', ['sh', 'bash', 'zsh', 'fish']],
  ['powershell', ['ps1']],
  ['dos', ['bat', 'cmd']],
  ['diff', ['diff', 'patch']],
  ['dockerfile', ['dockerfile']],
  ['makefile', ['makefile', 'mk']],
  ['typescript', ['ts', 'tsx']],
  ['javascript', ['js', 'jsx', 'mjs', 'cjs']],
  ['xml', ['html', 'htm', 'vue', 'svelte', 'xml']],
  ['css', ['css']],
  ['scss', ['scss']],
  ['less', ['less']],
  ['json', ['json', 'jsonc']],
  ['yaml', ['yaml', 'yml']],
  ['ini', ['toml', 'ini', 'conf', 'cfg', 'properties', 'env']],
  ['protobuf', ['proto']],
];

/**
 * Source code and configuration files: extension -> highlight.js language name.
 * A Map, so that an extension such as "constructor" finds nothing instead of
 * something inherited from Object.prototype.
 */
export const CODE_LANGUAGES: ReadonlyMap<string, string> = new Map(
  LANGUAGE_EXTENSIONS.flatMap(([language, exts]) => exts.map((ext) => [ext, language] as const)),
);

const MARKDOWN_EXTENSIONS: ReadonlySet<string> = new Set(['md', 'markdown', 'mdx']);

/**
 * The kind of the document at `path` ("/"-separated), from its text only.
 * Only the file name's last extension counts, lower-cased; a name without a
 * "." is plain text, while a leading "." starts an extension (".env").
 */
export function detectFileKind(path: string): FileKind {
  const name = path.slice(path.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  if (dot < 0) return { kind: 'plain' };
  const ext = name.slice(dot + 1).toLowerCase();

  if (MARKDOWN_EXTENSIONS.has(ext)) return { kind: 'markdown' };
  if (ext === 'drawio') return { kind: 'drawio' };
  if (ext === 'scap') return { kind: 'scap' };
  if (ext === 'csv') return { kind: 'csv' };
  if (MEDIA_EXTENSIONS.has(ext)) return { kind: 'image' };
  if (DOC_EXTENSIONS.has(ext)) return { kind: 'doc' };
  const language = CODE_LANGUAGES.get(ext);
  if (language !== undefined) return { kind: 'code', language };
  return { kind: 'plain' };
}
