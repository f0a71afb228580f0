import { describe, expect, it } from 'vitest';
import type { RenderRequest } from '../worker/protocol';
import { languagesNamedBy } from './renderers';

const request = (kind: string, content: string, language?: string): RenderRequest => ({ id: 1, kind, content, language });
const fenced = 'Intro\n\n```Rust\nfn main() {}\n```\n\n~~~ yaml title\na: 1\n~~~\n';

describe('languagesNamedBy', () => {
  it.each([
    ['a code file: its language', request('code', 'fn a() {}', 'rust'), ['rust']],
    ['a code file in a language by alias', request('code', 'x', 'js'), ['javascript']],
    ['a code file in no known language: plain text', request('code', 'x', 'nosuchlang'), ['plaintext']],
    ['Markdown: its fence words', request('markdown', fenced), ['Rust', 'yaml']],
    ['a board: its text read as Markdown', request('drawio', fenced), ['Rust', 'yaml']],
    ['an unknown kind, read as Markdown', request('other', fenced), ['Rust', 'yaml']],
    ['Markdown without fences', request('markdown', '# Title\n\nText with `code`.'), []],
    ['plain text', request('plain', fenced), []],
    ['CSV', request('csv', fenced), []],
  ])('%s', (_name, req, expected) => {
    expect([...languagesNamedBy(req)]).toEqual(expected);
  });
});
