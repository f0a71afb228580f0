// Markdown to HTML: markdown-it with footnotes, heading ids, KaTeX formulas,
// highlighted fences, local images through the local-file URL service and
// links that open outside the page. Raw HTML passes through as written; the
// page sanitises every rendered document before inserting it.
import MarkdownIt from 'markdown-it';
import markdownItFootnote from 'markdown-it-footnote';
import markdownItAnchor from 'markdown-it-anchor';
import katexImport from '@vscode/markdown-it-katex';
import hljs from 'highlight.js';
import { normalizePath } from './paths';

/** What a render hands to the renderer rules. */
export interface MarkdownEnv {
  fileDir: string;
  assetPrefix: string;
}

// The KaTeX plugin is CommonJS: depending on the module interop its function
// is the default import itself or that import's own default.
type MarkdownPlugin = (md: MarkdownIt, options?: unknown) => void;
const katexPlugin = ((katexImport as unknown as { default?: MarkdownPlugin }).default ??
  katexImport) as MarkdownPlugin;

// ASCII punctuation, "-" excepted (the underscore is included).
const ASCII_PUNCTUATION = /[!-,./:-@[-`{-~]/g;

/**
 * The id rule for headings: trimmed and lower-cased, whitespace runs become
 * "-", ASCII punctuation other than "-" is removed (other scripts stay), cut
 * to 64 UTF-16 code units. Uniqueness within a render is added by the caller.
 */
export function slugifyHeading(text: string): string {
  return text.trim().toLowerCase().replace(/\s+/g, '-').replace(ASCII_PUNCTUATION, '').slice(0, 64);
}

/**
 * Highlights a fenced block by its fence word. "mermaid" (exactly) stays
 * unhighlighted for the diagram pass; other words are looked up lower-cased;
 * an empty result lets markdown-it write the code escaped.
 */
export function highlightFence(code: string, fenceWord: string): string {
  if (fenceWord === 'mermaid') return '';
  const language = fenceWord.toLowerCase();
  if (language === '' || !hljs.getLanguage(language)) return '';
  try {
    return hljs.highlight(code, { language, ignoreIllegals: true }).value;
  } catch {
    return '';
  }
}

/**
 * Image sources the image rule leaves alone: web and inline sources, and the
 * platform's own URL forms (the local-file service is plain http on the
 * loopback interface; the page itself is served under "tovrin:").
 */
export function isExternalImageSrc(src: string): boolean {
  return src === '' || /^(?:https?|data|blob|tovrin):/i.test(src);
}

/** The local-file URL of an image source written in a document of `fileDir`. */
export function resolveImageSrc(src: string, env: MarkdownEnv): string {
  let decoded = src;
  try {
    decoded = decodeURIComponent(src);
  } catch {
    // a malformed escape: use the source as written
  }
  const path = src.startsWith('/') ? normalizePath(decoded) : normalizePath(env.fileDir + '/' + decoded);
  return env.assetPrefix + encodeURIComponent(path);
}

function buildMarkdownRenderer(): MarkdownIt {
  const md = new MarkdownIt('default', {
    html: true,
    linkify: true,
    typographer: false,
    breaks: false,
    highlight: (code: string, fenceWord: string) => highlightFence(code, fenceWord),
  });
  md.use(markdownItFootnote);
  md.use(markdownItAnchor, { slugify: slugifyHeading });
  md.use(katexPlugin);

  type RenderRule = NonNullable<MarkdownIt['renderer']['rules']['image']>;
  const renderToken: RenderRule = (tokens, idx, options, _env, self) => self.renderToken(tokens, idx, options);

  const defaultImage = md.renderer.rules.image ?? renderToken;
  md.renderer.rules.image = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    const src = token.attrGet('src') ?? '';
    const renderEnv = env as Partial<MarkdownEnv> | undefined;
    if (!isExternalImageSrc(src)) {
      token.attrSet(
        'src',
        resolveImageSrc(src, { fileDir: renderEnv?.fileDir ?? '', assetPrefix: renderEnv?.assetPrefix ?? '' }),
      );
      token.attrSet('loading', 'lazy');
      token.attrSet('decoding', 'async');
    }
    return defaultImage(tokens, idx, options, env, self);
  };

  const defaultLinkOpen = md.renderer.rules.link_open ?? renderToken;
  md.renderer.rules.link_open = (tokens, idx, options, env, self) => {
    const token = tokens[idx];
    if (!(token.attrGet('href') ?? '').startsWith('#')) {
      token.attrSet('target', '_blank');
      token.attrSet('rel', 'noreferrer noopener');
    }
    return defaultLinkOpen(tokens, idx, options, env, self);
  };
  return md;
}

/** The renderer with its plugins, built once per worker. */
export const markdownRenderer: MarkdownIt = buildMarkdownRenderer();

/** A Markdown document as HTML; images resolve against `fileDir`. */
export function renderMarkdown(text: string, fileDir: string, assetPrefix: string): string {
  const env: MarkdownEnv = { fileDir, assetPrefix };
  return markdownRenderer.render(text, env);
}
