// Markdown to HTML: markdown-it with footnotes, heading ids, KaTeX formulas,
// highlighted fences, local images through the local-file URL service and
// links that open outside the page. Raw HTML passes through as written; the
// page sanitises every rendered document before inserting it.
import MarkdownIt from 'markdown-it';
import markdownItFootnote from 'markdown-it-footnote';
import katexImport from '@vscode/markdown-it-katex';
import { encodePathForUrl, normalizePath } from '../base/paths';
import { highlighter } from './highlighter';
import { markdownBounds, newRenderBounds, type RenderBounds } from './markdownBounds';

/** What a render hands to the renderer rules. */
export interface MarkdownEnv {
  fileDir: string;
  assetPrefix: string;
  /** The language of the notes on what is left out ("zh" when absent). */
  uiLang?: string;
  /** The document's budget of formulas and table cells, counted on by every piece. */
  bounds?: RenderBounds;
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
  const language = highlighter.languageNamed(fenceWord);
  return language === null ? '' : (highlighter.highlightIn(code, language)?.html ?? '');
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
  return env.assetPrefix + encodePathForUrl(path);
}

/**
 * Gives every heading (h1 to h6) its id by `slugifyHeading`, made unique within
 * the render by the first free suffix "-1", "-2", …, and `tabindex` "-1".
 * The ready-made anchor plugin does the same but searches the token list again
 * for every heading and tries every suffix from 1 for every repeat, which
 * takes seconds on a long document with many like-named headings; this rule
 * is linear and gives the same ids.
 */
export function headingIds(md: MarkdownIt): void {
  md.core.ruler.push('heading_ids', (state) => assignHeadingIds(state.tokens, headingIdsOf(state.env as object)));
}

/** The ids given so far in one render, and the next suffix worth trying for each base. */
export interface HeadingIdState {
  used: Set<string>;
  nextSuffix: Map<string, number>;
}

// One render's ids live with its env, so that a render done a piece at a
// time keeps counting where its previous piece stopped.
const headingIdStates = new WeakMap<object, HeadingIdState>();

function headingIdsOf(env: object): HeadingIdState {
  let ids = headingIdStates.get(env);
  if (!ids) {
    ids = { used: new Set(), nextSuffix: new Map() };
    headingIdStates.set(env, ids);
  }
  return ids;
}

/** Gives the headings among `tokens` their ids, counting on from `ids`. */
export function assignHeadingIds(tokens: readonly Token[], ids: HeadingIdState): void {
  const { used, nextSuffix } = ids;
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.type !== 'heading_open') continue;
    let title = '';
    for (const child of tokens[i + 1]?.children ?? []) {
      if (child.type === 'text' || child.type === 'code_inline') title += child.content;
    }
    const base = slugifyHeading(title);
    let id = base;
    if (used.has(id)) {
      // Suffixes below the remembered one were all taken, and stay taken.
      let n = nextSuffix.get(base) ?? 1;
      while (used.has((id = base + '-' + n))) n++;
      nextSuffix.set(base, n + 1);
    }
    used.add(id);
    token.attrSet('id', id);
    token.attrSet('tabindex', '-1');
  }
}

type CoreState = Parameters<Parameters<MarkdownIt['core']['ruler']['push']>[1]>[0];
type Token = CoreState['tokens'][number];

export interface FootnoteEntry {
  label?: string;
  count: number;
  content?: string;
  tokens?: Token[];
}

/**
 * Replaces the footnote plugin's closing rule, which moves the footnote
 * definitions to the end of the document and appends the footnote list. The
 * plugin's own rule copies the whole token list once per footnote, which takes
 * minutes on a long document with thousands of footnotes; this one builds the
 * list once, appending in place, and gives the same tokens.
 */
export function linearFootnoteTail(md: MarkdownIt): void {
  md.core.ruler.at('footnote_tail', (state) => {
    const list = footnoteListOf(state.env);
    if (list === undefined) return;
    const refTokens = new Map<string, Token[]>();
    state.tokens = takeFootnoteDefinitions(state.tokens, refTokens);
    if (list) state.tokens.push(...footnoteListTokens(state, list, refTokens));
  });
}

/**
 * The footnotes of a render: undefined when it has none at all, null when
 * definitions were written but none is referred to (no list then).
 */
export function footnoteListOf(env: unknown): FootnoteEntry[] | null | undefined {
  const footnotes = (env as { footnotes?: { list?: FootnoteEntry[] } } | undefined)?.footnotes;
  if (!footnotes) return undefined;
  return footnotes.list ?? null;
}

/**
 * The flow without the footnote definitions written in it; their blocks are
 * kept in `refTokens` by label.
 */
export function takeFootnoteDefinitions(tokens: readonly Token[], refTokens: Map<string, Token[]>): Token[] {
  const out: Token[] = [];
  let current: Token[] = [];
  let currentLabel = '';
  let insideRef = false;
  for (const token of tokens) {
    if (token.type === 'footnote_reference_open') {
      insideRef = true;
      current = [];
      currentLabel = (token.meta as { label: string }).label;
    } else if (token.type === 'footnote_reference_close') {
      insideRef = false;
      refTokens.set(currentLabel, current);
    } else if (insideRef) {
      current.push(token);
    } else {
      out.push(token);
    }
  }
  return out;
}

/** The footnote list that closes a document, from its entries and the definitions' blocks. */
export function footnoteListTokens(
  state: Pick<CoreState, 'Token'>,
  list: readonly FootnoteEntry[],
  refTokens: ReadonlyMap<string, Token[]>,
): Token[] {
  const out: Token[] = [];
  out.push(new state.Token('footnote_block_open', '', 1));
  let tokens: Token[] | undefined;
  for (let i = 0; i < list.length; i++) {
    const entry = list[i];
    const open = new state.Token('footnote_open', '', 1);
    open.meta = { id: i, label: entry.label };
    out.push(open);

    if (entry.tokens) {
      const paragraphOpen = new state.Token('paragraph_open', 'p', 1);
      paragraphOpen.block = true;
      const inline = new state.Token('inline', '', 0);
      inline.children = entry.tokens;
      inline.content = entry.content ?? '';
      const paragraphClose = new state.Token('paragraph_close', 'p', -1);
      paragraphClose.block = true;
      tokens = [paragraphOpen, inline, paragraphClose];
    } else if (entry.label) {
      tokens = refTokens.get(entry.label);
    }
    if (tokens) for (const token of tokens) out.push(token);

    // The back-references go inside the note's last paragraph.
    const lastParagraph = out[out.length - 1].type === 'paragraph_close' ? out.pop() : undefined;
    const anchors = entry.count > 0 ? entry.count : 1;
    for (let j = 0; j < anchors; j++) {
      const anchor = new state.Token('footnote_anchor', '', 0);
      anchor.meta = { id: i, subId: j, label: entry.label };
      out.push(anchor);
    }
    if (lastParagraph) out.push(lastParagraph);
    out.push(new state.Token('footnote_close', '', -1));
  }
  out.push(new state.Token('footnote_block_close', '', -1));
  return out;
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
  md.use(linearFootnoteTail);
  md.use(headingIds);
  md.use(katexPlugin);
  md.use(markdownBounds);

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

/** A Markdown document as HTML; images resolve against `fileDir`; notes are in `uiLang`. */
export function renderMarkdown(text: string, fileDir: string, assetPrefix: string, uiLang?: string): string {
  const env: MarkdownEnv = { fileDir, assetPrefix, uiLang, bounds: newRenderBounds() };
  return markdownRenderer.render(text, env);
}
