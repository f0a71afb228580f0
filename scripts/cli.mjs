// The command line of the project's Node scripts. Each calls checkArgs before
// it does anything, with how many plain arguments it takes:
//   checkArgs(import.meta.url, { min: 1, max: 2 })
// "--help" (or "-h") prints the script's usage, the comment block at its top,
// and ends it with status 0. An option it does not know (anything else that
// begins with "-"), a plain argument beyond `max`, or fewer than `min`, prints
// the usage to standard error and ends it with status 2, so that no such
// argument is ever taken for a folder or a file. Run by itself this module
// takes no arguments and does nothing.

import { readFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

/** The comment block at the top of the script at `url` (after a "#!" line), without its "//" marks. */
export function usageOf(url) {
  const lines = readFileSync(fileURLToPath(url), 'utf8').split('\n');
  const block = [];
  for (const [index, line] of lines.entries()) {
    if (index === 0 && line.startsWith('#!')) continue;
    const comment = /^\/\/ ?(.*)$/.exec(line);
    if (comment === null) break;
    block.push(comment[1]);
  }
  return block.join('\n') + '\n';
}

/** What `args` ask of a script taking `min` to `max` plain arguments: help, a refusal with its reason, or to run. */
export function argsVerdict(args, { min = 0, max = min } = {}) {
  let plain = 0;
  for (const arg of args) {
    if (arg === '--help' || arg === '-h') return { help: true };
    if (/^-./.test(arg)) return { refused: `unknown option: ${arg}` };
    plain++;
    if (plain > max) return { refused: `unexpected argument: ${arg}` };
  }
  if (plain < min) return { refused: `missing argument${min - plain > 1 ? 's' : ''}` };
  return { run: true };
}

/** Checks the arguments of the script at `url` (see above); returns only when it is to run. */
export function checkArgs(url, limits = {}, args = process.argv.slice(2)) {
  const verdict = argsVerdict(args, limits);
  if (verdict.help) {
    process.stdout.write(usageOf(url));
    process.exit(0);
  }
  if (verdict.refused) {
    process.stderr.write(`${basename(fileURLToPath(url))}: ${verdict.refused}\n\n${usageOf(url)}`);
    process.exit(2);
  }
}

/** Whether the module at `url` is the script Node was started with (not imported by another). */
export function isMain(url) {
  return Boolean(process.argv[1]) && resolve(process.argv[1]) === fileURLToPath(url);
}

if (isMain(import.meta.url)) checkArgs(import.meta.url);
