// Checks the built front end: the scripts the start page loads (its entry and
// everything they import statically) hold nothing of the editor, which must
// come in its own chunks on first use only. The render worker, which the page
// starts with itself when it opens with a document, holds none of the
// highlighter's languages: each comes as a chunk of its own when a document
// needs it. And no chunk a worker loads imports anything (it would import its
// worker's own script, which the web view then runs a second time).
//   node scripts/check-start-chunks.mjs WEB_DIST
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { checkArgs } from './cli.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });
const dist = process.argv[2];

const html = readFileSync(join(dist, 'index.html'), 'utf8');
const entries = [...html.matchAll(/<script[^>]+type="module"[^>]+src="\/([^"]+)"/g)].map((m) => m[1]);
if (entries.length === 0) {
  console.error('no entry script in index.html');
  process.exit(1);
}

// Static imports between chunks: `import"./x.js"` and `...from"./x.js"`; a
// dynamic `import("./x.js")` loads later and is not followed.
const STATIC = /(?:\bfrom\s*|\bimport\s*)["'`]\.\/([\w.-]+\.js)["'`]/g;
const seen = new Set();
const queue = [...entries];
while (queue.length > 0) {
  const file = queue.shift();
  if (seen.has(file)) continue;
  seen.add(file);
  const text = readFileSync(join(dist, file), 'utf8');
  for (const m of text.matchAll(STATIC)) queue.push(join(file, '..', m[1]));
}

// The editor's own view code carries this class name; nothing else does.
const offending = [...seen].filter(
  (file) => /(^|\/)Editor-/.test(file) || readFileSync(join(dist, file), 'utf8').includes('cm-focused'),
);
if (offending.length > 0) {
  console.error(`the start page loads editor code: ${offending.join(', ')}`);
  process.exit(1);
}
console.log(`start page: ${seen.size} script(s), no editor code (${[...seen].join(', ')})`);

// Chunks a script imports, statically or on demand.
const ANY_IMPORT = /(?:\bfrom\s*|\bimport\s*\(?\s*)["'`]\.\/([\w.-]+\.js)["'`]/g;
const importsOf = (text) => [...text.matchAll(ANY_IMPORT)].map((m) => m[1]);
const assets = readdirSync(join(dist, 'assets'));
const workers = assets.filter((file) => /\.worker(\.min)?-[\w-]+\.js$/.test(file));
const failures = [];
for (const worker of workers) {
  for (const chunk of importsOf(readFileSync(join(dist, 'assets', worker), 'utf8'))) {
    const imported = importsOf(readFileSync(join(dist, 'assets', chunk), 'utf8'));
    if (imported.length > 0) failures.push(`${chunk}, loaded by ${worker}, imports ${imported.join(', ')}`);
  }
}
const render = workers.filter((file) => file.startsWith('render.worker-'));
if (render.length !== 1) failures.push(`expected one render worker script, found ${render.length}`);
const languages = createRequire(import.meta.url)('highlight.js').listLanguages();
const loadedLater = new Set(render.length === 1 ? importsOf(readFileSync(join(dist, 'assets', render[0]), 'utf8')) : []);
const held = languages.filter((name) => ![...loadedLater].some((chunk) => new RegExp(`^${name}-[\\w-]{8}\\.js$`).test(chunk)));
if (held.length > 0) failures.push(`the render worker has no chunk of its own for the languages ${held.join(', ')}`);
if (failures.length > 0) {
  for (const failure of failures) console.error(failure);
  process.exit(1);
}
console.log(`workers: ${workers.join(', ')}; the render worker loads each of the ${languages.length} languages on demand; their chunks import nothing`);
