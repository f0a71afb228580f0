// Many large documents read at once, Node side of bench/big_reads.sh (which
// starts it under Xvfb and a private session bus). In the real program under
// WebKitWebDriver, the page asks for FILES text files of MIB MiB each at the
// same moment, the way a hand-over of that many documents does, and keeps only
// their lengths. Printed: the peak resident memory of the native process
// (start-up peak, peak over the reads, the growth in files' worth), the same
// of the web process, and the time until every answer is in; beside the bare
// floor, Node reading the same files all at once in a process of its own
// (peak resident memory and time), with the ratios.
//   node bench/big_reads.mjs BUILD_DIR      (FILES=40, MIB=50)
import { spawnSync } from 'node:child_process';
import { closeSync, mkdtempSync, openSync, rmSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { memoryMiB, processOf, webProcessOf } from './program.mjs';
import { checkArgs } from '../scripts/cli.mjs';

checkArgs(import.meta.url, { min: 1, max: 1 });

const build = resolve(process.argv[2]);
process.env.TOVRIN_BINARY ??= join(build, 'tovrin');
const { Driver, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');

const FILES = Number(process.env.FILES ?? 40);
const MIB = Number(process.env.MIB ?? 50);
// The page's cap on a text read (web/viewers/content.ts), as a text view asks.
const MAX_TEXT_BYTES = 64 * 1024 * 1024;

function writeTextFile(path, mib) {
  const line = 'A line of a long text document, the same words again and again, to fill megabytes.\n';
  const chunk = Buffer.from(line.repeat(Math.ceil((1024 * 1024) / line.length)).slice(0, 1024 * 1024));
  const fd = openSync(path, 'w');
  for (let i = 0; i < mib; i++) writeSync(fd, chunk);
  closeSync(fd);
}

// Node reading every file at once in a child process: its time and peak memory.
function bareRead(paths) {
  const script = `
    const { readFile } = require('node:fs/promises');
    const { readFileSync } = require('node:fs');
    const paths = JSON.parse(process.argv[1]);
    const t0 = performance.now();
    Promise.all(paths.map((p) => readFile(p).then((b) => b.length))).then((sizes) => {
      const ms = performance.now() - t0;
      const hwm = Number(/^VmHWM:\\s+(\\d+)/m.exec(readFileSync('/proc/self/status', 'utf8'))[1]) / 1024;
      console.log(JSON.stringify({ ms, hwm, total: sizes.reduce((a, b) => a + b, 0) }));
    });`;
  const run = spawnSync(process.execPath, ['-e', script, JSON.stringify(paths)], { encoding: 'utf8' });
  if (run.status !== 0) throw new Error(`the bare read failed: ${run.stderr}`);
  return JSON.parse(run.stdout);
}

// In the page: asks for every file at once and keeps only the lengths.
async function readAll(paths, maxBytes) {
  const shell = window.__TOVRIN_INTERNALS__;
  const t0 = performance.now();
  const sizes = await Promise.all(
    paths.map((path) => shell.invoke('read_markdown_file', { path, maxBytes }).then((bytes) => bytes.byteLength)),
  );
  return { ms: performance.now() - t0, total: sizes.reduce((a, b) => a + b, 0) };
}

const fmt = (n) => n.toFixed(0).padStart(7);

const dir = mkdtempSync(join(tmpdir(), 'tovrin-big-reads-'));
try {
  const paths = [];
  for (let i = 0; i < FILES; i++) {
    paths.push(join(dir, `large-${String(i).padStart(2, '0')}.txt`));
    writeTextFile(paths[i], MIB);
  }
  // Warm the page cache so both sides read from memory.
  bareRead(paths);
  const bare = bareRead(paths);

  const sandbox = makeSandbox('tovrin-big-reads-bench-');
  const driver = await Driver.start(sandbox.env);
  try {
    const s = await driver.newSession([]);
    await s.cmd('POST', '/timeouts', { script: 600_000 });
    const native = processOf(driver.child.pid, 'tovrin');
    const web = webProcessOf(driver.child.pid);
    if (!native || !web) throw new Error('the program or its web process was not found');
    await sleep(1000);
    const before = memoryMiB(native);
    const webBefore = memoryMiB(web);
    const result = await s.runAsync(readAll, paths, MAX_TEXT_BYTES + 1);
    if (!result.ok) throw new Error(`the reads failed: ${JSON.stringify(result.reason)}`);
    const after = memoryMiB(native);
    const webAfter = memoryMiB(web);
    const growth = after.hwm - before.hwm;
    console.log(`${FILES} text files of ${MIB} MiB asked for at once (${(result.value.total / 1048576).toFixed(0)} MiB in all)`);
    console.log('                                peak resident (MiB)   growth (MiB)   in files   all answered (ms)');
    console.log(
      `program, native process          ${fmt(after.hwm)} (start ${fmt(before.hwm).trim()})  ${fmt(growth)}        ${(growth / MIB).toFixed(1).padStart(5)}   ${fmt(result.value.ms)}`,
    );
    console.log(`program, web process             ${fmt(webAfter.hwm)} (start ${fmt(webBefore.hwm).trim()})`);
    console.log(`bare: Node reads them all at once ${fmt(bare.hwm)}                                       ${fmt(bare.ms)}`);
    console.log(
      `ratios: native peak / bare peak ${(after.hwm / bare.hwm).toFixed(2)}×, native growth / one file ${(growth / MIB).toFixed(1)}×, ` +
        `time / bare time ${(result.value.ms / bare.ms).toFixed(1)}×`,
    );
    await s.close();
  } finally {
    await driver.stop();
    sandbox.remove();
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
