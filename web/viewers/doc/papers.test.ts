import { describe, expect, it } from 'vitest';
import { Feed } from '../../view/htmlFeed';
import { injectHtml } from '../../view/htmlInjection';
import { PAPER_LAYOUT, paperParts } from './papers';

/** The papers as the view puts them in, once everything is in. */
function laidOut(feed: Feed<string>, sizes: { firstChars?: number; chunkChars?: number; rowChars?: number } = {}) {
  const pane = document.createElement('div');
  const container = document.createElement('div');
  const tasks: Array<() => void> = [];
  const view = injectHtml(pane, container, feed, {
    ...sizes,
    minHeight: 0,
    onDone: () => undefined,
    later: (task) => {
      tasks.push(task);
      return () => undefined;
    },
    papers: PAPER_LAYOUT,
  });
  return { container, view };
}

const paper = (inner: string) => `<div class="doc-paper markdown-body">${inner}</div>`;

describe('office documents laid out as papers', () => {
  it.each([
    { html: '<p>intro</p><h2>A</h2><p>a</p><h2 id="b">B</h2>', parts: ['<p>intro</p>', '<h2>A</h2><p>a</p>', '<h2 id="b">B</h2>'] },
    { html: '<h2>A</h2>', parts: ['<h2>A</h2>'] },
    { html: '<h2x>A</h2x><h3>B</h3>\n<h2\tclass="x">C', parts: ['<h2x>A</h2x><h3>B</h3>\n', '<h2\tclass="x">C'] },
    { html: '', parts: [] },
  ])('cuts $html before every level-2 heading', ({ html, parts }) => {
    expect(paperParts(html)).toEqual(parts.map((part) => ({ html: part, heading: part.startsWith('<h2') && !part.startsWith('<h2x') })));
  });

  it.each([
    { name: 'an introduction and two level-2 headings give three papers', html: '<p>intro</p><h2>A</h2><p>a</p><h2 id="b">B</h2>', papers: ['<p>intro</p>', '<h2>A</h2><p>a</p>', '<h2 id="b">B</h2>'] },
    { name: 'a document starting with a heading has no empty paper', html: '<h2>A</h2>', papers: ['<h2>A</h2>'] },
    { name: 'a heading nested in another element starts a paper too, each part parsed on its own', html: '<div><p>a</p><h2>B</h2><p>b</p></div>', papers: ['<div><p>a</p></div>', '<h2>B</h2><p>b</p>'] },
    { name: 'nothing gives no paper', html: '', papers: [] },
  ])('$name', ({ html, papers }) => {
    const { container, view } = laidOut(Feed.whole(html));
    view.flush();
    expect(container.innerHTML).toBe(papers.map(paper).join(''));
  });

  it('shows pages as they come: a piece without a heading goes on with the paper before it', () => {
    const feed = new Feed<string>();
    feed.push('<h2>Sheet 1</h2><p>one</p>');
    const { container, view } = laidOut(feed);
    view.flush();
    expect(container.querySelectorAll('.doc-paper')).toHaveLength(1);
    feed.push('<p>more of one</p><h2>Sheet 2</h2>');
    feed.push('<p>two</p>');
    feed.end();
    view.flush();
    expect(container.innerHTML).toBe(paper('<h2>Sheet 1</h2><p>one</p><p>more of one</p>') + paper('<h2>Sheet 2</h2><p>two</p>'));
    expect(view.done).toBe(true);
  });

  it("puts a long sheet's first rows in at once and the rest a group at a time, into the same table", () => {
    const rows = Array.from({ length: 300 }, (_, r) => `<tr><td>${r}</td><td>cell ${r}</td></tr>`).join('');
    const sheet = `<h2>Big</h2><table><tbody>${rows}</tbody></table>`;
    const { container, view } = laidOut(Feed.whole(sheet + '<h2>Next</h2><table><tbody><tr><td>x</td></tr></tbody></table>'), { firstChars: 300, chunkChars: 600, rowChars: 400 });
    expect(container.querySelectorAll('.doc-paper')).toHaveLength(1);
    expect(container.querySelectorAll('tbody tr').length).toBeLessThan(50);
    view.flush();
    expect(container.querySelectorAll('.doc-paper')).toHaveLength(2);
    expect(container.querySelectorAll('.doc-paper')[0].querySelectorAll('table')).toHaveLength(1);
    expect(container.querySelectorAll('.doc-paper')[0].querySelectorAll('tbody tr')).toHaveLength(300);
    expect(container.querySelectorAll('.doc-paper')[1].textContent).toBe('Nextx');
  });
});
