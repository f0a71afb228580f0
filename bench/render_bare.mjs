// The bare render: the render worker's renderers (web/viewers/renderers.ts,
// bundled with their libraries for Node), each document rendered whole by its
// kind's renderer, with nothing around it: no page, no worker messages, no
// pieces, no sanitising, no DOM.
//   node bench/render_bare.mjs BUNDLE FIXTURES_JSON ROUNDS
// Prints one JSON object: per document, the milliseconds of every round.
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 2, max: 3 });
const [bundle, fixturesJson, roundsText] = process.argv.slice(2);
const rounds = Math.max(1, Number(roundsText) || 3);
const { rendererFor } = await import(pathToFileURL(bundle).href);
const docs = JSON.parse(readFileSync(fixturesJson, 'utf8'));
// The page would send the local-file prefix and the document's folder; the
// figures do not depend on their values.
const ASSET_PREFIX = 'http://127.0.0.1:1/files/secret/';

function renderOnce(doc, text) {
  const started = performance.now();
  const reply = rendererFor(doc.kind)({
    id: 1,
    kind: doc.kind,
    content: text,
    fileDir: '/bench',
    language: doc.language,
    assetPrefix: ASSET_PREFIX,
    uiLang: 'en',
  });
  const ms = performance.now() - started;
  const size = reply.lines ? reply.lines.reduce((n, line) => n + line.length, 0) : reply.html.length;
  if (reply.html.startsWith('<p class="render-error">')) throw new Error(`${doc.name}: ${reply.html}`);
  return { ms, size, lines: reply.lines ? reply.lines.length : null };
}

const texts = new Map(docs.map((doc) => [doc.name, readFileSync(doc.path, 'utf8')]));
const out = {};
for (const doc of docs) out[doc.name] = { ms: [], size: 0, lines: null };
for (let round = 0; round < rounds; round++) {
  // The documents in the page's order, so each round is as warm as the page.
  for (const doc of docs) {
    globalThis.gc?.();
    const { ms, size, lines } = renderOnce(doc, texts.get(doc.name));
    out[doc.name].ms.push(ms);
    out[doc.name].size = size;
    out[doc.name].lines = lines;
  }
}
out.node = process.version;
out.rss = process.memoryUsage().rss;
process.stdout.write(JSON.stringify(out) + '\n');
