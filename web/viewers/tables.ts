// The fixed extension tables of the document kinds (lower case, without the
// dot). The kind records claim their extensions from these tables, and a test
// holds the two together.

/** Word, Excel and PowerPoint documents, shown as converted pages. */
export const DOC_EXTENSIONS: ReadonlySet<string> = new Set(['docx', 'doc', 'xlsx', 'xls', 'pptx']);

export const PICTURE_EXTENSIONS: readonly string[] = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'ico'];
export const PDF_EXTENSIONS: readonly string[] = ['pdf'];
export const VIDEO_EXTENSIONS: readonly string[] = ['mp4', 'm4v', 'mov', 'webm'];
export const AUDIO_EXTENSIONS: readonly string[] = ['mp3', 'm4a', 'wav', 'aac', 'flac'];

/** Pictures, PDF, video and audio: the views load these files themselves. */
export const MEDIA_EXTENSIONS: ReadonlySet<string> = new Set([
  ...PICTURE_EXTENSIONS,
  ...PDF_EXTENSIONS,
  ...VIDEO_EXTENSIONS,
  ...AUDIO_EXTENSIONS,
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

export const MARKDOWN_EXTENSIONS: readonly string[] = ['md', 'markdown', 'mdx'];
