import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../base/messages';
import { renderInLang } from '../base/testLang';
import { ContentSearch } from './ContentSearch';
import { blockTextsOfHtml } from './blockText';
import { CURRENT_HIGHLIGHT, HITS_HIGHLIGHT } from './contentSearch';
import { listenerSet, setPendingText, type PendingText } from './pendingText';

class FakeHighlight {
  readonly ranges: AbstractRange[];
  constructor(...ranges: AbstractRange[]) {
    this.ranges = ranges;
  }
  add(range: AbstractRange) {
    this.ranges.push(range);
  }
  clear() {
    this.ranges.length = 0;
  }
}
let registry: Map<string, FakeHighlight>;

beforeEach(() => {
  registry = new Map();
  vi.stubGlobal('CSS', { highlights: registry });
  vi.stubGlobal('Highlight', FakeHighlight);
  Element.prototype.scrollIntoView = vi.fn();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  document.body.replaceChildren();
});

function showDocument(html: string): HTMLElement {
  const box = document.createElement('div');
  box.className = 'viewer-content';
  box.innerHTML = html;
  document.body.append(box);
  return box;
}

/**
 * A document of `box` whose further pieces of HTML (one unit each) are
 * still arriving: a piece goes into the page when the search asks for it.
 */
function arriving(box: HTMLElement) {
  const units: string[] = [];
  let inserted = 0;
  let complete = false;
  const changes = listenerSet();
  const pending: PendingText = {
    get inserted() {
      return inserted;
    },
    get complete() {
      return complete;
    },
    textsOf: (unit) => (unit >= 0 && unit < units.length ? blockTextsOfHtml(units[unit]) : null),
    async insertThrough(unit) {
      while (inserted <= unit && inserted < units.length) box.insertAdjacentHTML('beforeend', units[inserted++]);
      changes.notify();
    },
    subscribe: changes.subscribe,
  };
  setPendingText(box, pending);
  return {
    arrive(html: string) {
      units.push(html);
      act(() => changes.notify());
    },
    end() {
      complete = true;
      act(() => changes.notify());
    },
  };
}

function open(lang: Lang = 'en', contentKey = '/w/a.md:text') {
  const onClose = vi.fn();
  const view = renderInLang(lang, <ContentSearch contentKey={contentKey} onClose={onClose} />);
  const input = document.querySelector<HTMLInputElement>('.content-search > input.content-search-input')!;
  const count = () => document.querySelector('.content-search > span.content-search-count')!.textContent;
  const buttons = [...document.querySelectorAll<HTMLButtonElement>('.content-search > button.content-search-btn')];
  return { onClose, input, count, buttons, view };
}

/** Types `text` and waits for the count the search then shows. */
async function type(input: HTMLInputElement, text: string, count: () => string | null, expected: string) {
  fireEvent.change(input, { target: { value: text } });
  await vi.waitFor(() => expect(count()).toBe(expected), { timeout: 2000 });
}

describe('ContentSearch', () => {
  it.each<[Lang, string, string[]]>([
    ['en', 'Search in content…', ['Previous (Shift+Enter)', 'Next (↵)', 'Close (Esc)']],
    ['zh', '在正文中搜索…', ['上一个（Shift+Enter）', '下一个（↵）', '关闭（Esc）']],
  ])('in %s shows a focused field, the count and three buttons', (lang, placeholder, titles) => {
    const { input, buttons, count } = open(lang);
    expect(input.placeholder).toBe(placeholder);
    expect(input.getAttribute('spellcheck')).toBe('false');
    expect(document.activeElement).toBe(input);
    expect(count()).toBe('');
    expect(buttons.map((button) => [button.textContent, button.title])).toEqual(
      ['↑', '↓', '×'].map((glyph, i) => [glyph, titles[i]]),
    );
  });

  it.each([
    ['Foo', '1/3'],
    ['  foo  ', '1/3'],
    ['   ', 'No results'],
    ['bar', 'No results'],
  ])('shows %j over foo, FOO and Foo as %j', async (query, expected) => {
    showDocument('<p>foo</p><p>FOO</p><p>Foo</p>');
    const { input, count } = open();
    await type(input, query, count, expected);
  });

  it('shows no count once the query is emptied again', async () => {
    showDocument('<p>foo</p>');
    const { input, count } = open();
    await type(input, 'foo', count, '1/1');
    await type(input, '', count, '');
    expect(registry.size).toBe(0);
  });

  it('steps with Enter, Shift+Enter and the arrows, wrapping at both ends', async () => {
    showDocument('<p>' + 'ab '.repeat(17) + '</p>');
    const { input, count, buttons } = open();
    await type(input, 'ab', count, '1/17');
    for (let i = 0; i < 16; i++) fireEvent.keyDown(input, { key: 'Enter' });
    await vi.waitFor(() => expect(count()).toBe('17/17'));
    expect(fireEvent.keyDown(input, { key: 'Enter' })).toBe(false);
    await vi.waitFor(() => expect(count()).toBe('1/17'));
    expect(fireEvent.keyDown(input, { key: 'Enter', shiftKey: true })).toBe(false);
    await vi.waitFor(() => expect(count()).toBe('17/17'));
    fireEvent.click(buttons[1]);
    await vi.waitFor(() => expect(count()).toBe('1/17'));
    fireEvent.click(buttons[0]);
    await vi.waitFor(() => expect(count()).toBe('17/17'));
    await vi.waitFor(() => expect(registry.get(CURRENT_HIGHLIGHT)?.ranges[0].startOffset).toBe(16 * 3));
    expect(registry.get(HITS_HIGHLIGHT)?.ranges).toHaveLength(17);
  });

  it.each([
    ['Escape', (input: HTMLInputElement) => expect(fireEvent.keyDown(input, { key: 'Escape' })).toBe(false)],
    ['the close button', () => fireEvent.click(screen.getByText('×'))],
  ])('%s closes the bar', (_case, close) => {
    const { onClose, input } = open();
    close(input);
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('removes both highlights when it closes', async () => {
    showDocument('<p>foo foo</p>');
    const { input, count, view } = open();
    await type(input, 'foo', count, '1/2');
    expect([...registry.keys()].sort()).toEqual([CURRENT_HIGHLIGHT, HITS_HIGHLIGHT]);
    const highlights = [...registry.values()];
    view.unmount();
    expect(registry.size).toBe(0);
    // Emptied too: a highlight only dropped from the registry stays painted in the web view.
    expect(highlights.map((highlight) => highlight.ranges.length)).toEqual([0, 0]);
  });

  it('searches again when the document changes and when the view puts new content in', async () => {
    const box = showDocument('<p>foo</p>');
    const { input, count, view } = open('en', '/w/a.md:foo');
    await type(input, 'foo', count, '1/1');
    box.innerHTML = '<p>foo foo</p>';
    view.rerender(<ContentSearch contentKey="/w/a.md:foo foo" onClose={() => {}} />);
    await vi.waitFor(() => expect(count()).toBe('1/2'));
    // A render that arrives later than the wait after the change.
    box.innerHTML = '<p>foo foo foo</p>';
    act(() => setPendingText(box, null));
    await vi.waitFor(() => expect(count()).toBe('1/3'));
  });

  it('shows no count for a query not found while the document is still arriving, and no results once it is all there', async () => {
    const more = arriving(showDocument('<p>foo</p>'));
    const { input, count } = open();
    await type(input, 'foo', count, '1/1');
    await type(input, 'bar', count, '');
    more.arrive('<p>nothing</p>');
    more.end();
    await vi.waitFor(() => expect(count()).toBe('No results'));
  });

  it('goes to the first match to arrive as if it had just searched, and only counts the ones after it', async () => {
    const scrolled = vi.mocked(Element.prototype.scrollIntoView);
    const more = arriving(showDocument('<p>foo</p>'));
    const { input, count } = open();
    const seen: (string | null)[] = [];
    const watch = new MutationObserver(() => seen.push(count()));
    watch.observe(document.querySelector('.content-search-count')!, { childList: true, subtree: true, characterData: true });
    await type(input, 'foo', count, '1/1');
    await type(input, 'quokka', count, '');
    scrolled.mockClear();
    more.arrive('<p>nothing yet</p>');
    more.arrive('<p id="first">the Quokka is here</p>');
    await vi.waitFor(() => expect(count()).toBe('1/1'));
    await vi.waitFor(() => expect(scrolled).toHaveBeenCalledOnce());
    expect(scrolled.mock.contexts[0]).toBe(document.getElementById('first'));
    expect(registry.get(CURRENT_HIGHLIGHT)?.ranges[0].startContainer.parentElement?.id).toBe('first');
    more.arrive('<p>another quokka</p>');
    more.end();
    await vi.waitFor(() => expect(count()).toBe('1/2'));
    expect(scrolled).toHaveBeenCalledOnce();
    expect(registry.get(CURRENT_HIGHLIGHT)?.ranges[0].startContainer.parentElement?.id).toBe('first');
    watch.disconnect();
    expect(seen).not.toContain('No results');
  });
});
