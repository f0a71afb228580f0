// Checks the built front end: the scripts the start page loads (its entry and
// everything they import statically) hold nothing of the editor, which must
// come in its own chunks on first use only.
//   node scripts/check-start-chunks.mjs WEB_DIST
import { readFileSync } from 'node:fs';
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
