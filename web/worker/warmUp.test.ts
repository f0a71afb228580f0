import { describe, expect, it } from 'vitest';
import { renderMarkdown } from './markdown';
import { warmUp, WARM_UP_TEXT } from './warmUp';

describe('warmUp', () => {
  it('renders only while nothing waits', () => {
    expect(warmUp(() => true)).toBe(false);
    expect(warmUp(() => false)).toBe(true);
  });

  it('leaves nothing behind: a document renders the same before and after, its own ids and notes counted afresh', () => {
    const text = WARM_UP_TEXT + '\n# Title\n\nMore.[^1] $\\gdef\\r{x}\\r$\n';
    const before = renderMarkdown(text, '/d', 'P/');
    warmUp(() => false);
    expect(renderMarkdown(text, '/d', 'P/')).toBe(before);
    expect(before).toContain('<h1 id="title" tabindex="-1">');
    expect(before).toContain('<h1 id="title-1" tabindex="-1">');
  });
});
