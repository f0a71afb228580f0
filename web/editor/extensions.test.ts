import { describe, expect, it } from 'vitest';
import { editorExtensions, languageFor } from './extensions';

describe('the editor language of a file name', () => {
  it.each([
    ['/w/README.MD', 'markdown'],
    ['/w/notes.markdown', 'markdown'],
    ['/w/page.mdx', 'markdown'],
    ['/w/notes.txt', 'plain'],
    ['/w/LICENSE', 'plain'],
    ['/w/tool.py', 'Python'],
    ['/w/Dockerfile', 'Dockerfile'],
  ])('%s is edited as %s', (path, expected) => {
    const { extensions, later } = editorExtensions(path);
    const kind =
      later !== null ? later.language.name : extensions.length === 0 ? 'plain' : 'markdown';
    expect(kind).toBe(expected);
  });

  it('a language already loaded in the page is used at once, without a later fetch', async () => {
    await languageFor('x.py')!.load();
    const { extensions, later } = editorExtensions('/w/tool.py');
    expect(later).toBeNull();
    expect(extensions).toEqual([languageFor('x.py')!.support]);
  });
});
