// What the document benchmarks share: handing a file to the running program,
// finding its web process and reading that process's memory. Imported by the
// benchmarks; run by itself it takes no arguments and does nothing.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { checkArgs, isMain } from '../scripts/cli.mjs';

function processTable() {
  const table = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      table.push({
        pid: Number(entry),
        name: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')),
        ppid: Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]),
      });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

/** The first process named `name` (its first 15 characters) under the driver `driverPid`. */
export function processOf(driverPid, name) {
  const table = processTable();
  const todo = table.filter((p) => p.ppid === driverPid).map((p) => p.pid);
  while (todo.length > 0) {
    const pid = todo.shift();
    if (table.find((p) => p.pid === pid)?.name === name.slice(0, 15)) return pid;
    for (const p of table) if (p.ppid === pid) todo.push(p.pid);
  }
  return null;
}

/** The WebKitWebProcess under the driver's program. */
export function webProcessOf(driverPid) {
  const table = processTable();
  const todo = table.filter((p) => p.ppid === driverPid).map((p) => p.pid);
  while (todo.length > 0) {
    const pid = todo.pop();
    if (table.find((p) => p.pid === pid)?.name.startsWith('WebKitWebProces')) return pid;
    for (const p of table) if (p.ppid === pid) todo.push(p.pid);
  }
  return null;
}

/** The program the driver started (its child named tovrin), or null. */
export function programOf(driverPid) {
  return processTable().find((p) => p.ppid === driverPid && p.name === 'tovrin')?.pid ?? null;
}

/** The resident memory of `pid` now and at its highest, in MiB. */
export function memoryMiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? NaN) / 1024;
  return { rss: field('VmRSS'), hwm: field('VmHWM') };
}

/** Hands `path` to the running program the way a second launch does. */
export async function handOver(binary, env, path) {
  const child = spawn(binary, [path], { env: { ...process.env, ...env }, stdio: 'ignore' });
  const code = await new Promise((done) => child.once('exit', done));
  if (code !== 0) throw new Error(`the second launch with ${path} ended with ${code}`);
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/**
 * Runs `fn(session)` in bench/bare_window showing the folder `dir` (its
 * index.html needs an element with the id "root"), with a fresh home and its
 * own driver, both gone afterwards.
 */
export async function inBareWindow(build, dir, prefix, fn) {
  const { Driver, Session, makeSandbox } = await import('../tests/e2e/lib/wd.mjs');
  const home = makeSandbox(prefix);
  const driver = await Driver.start(home.env);
  try {
    const value = await driver.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: join(build, 'bench', 'bare_window'), args: ['--automation', dir] } } },
    });
    const session = new Session(driver, value.sessionId);
    try {
      await session.waitFor(() => document.readyState === 'complete' && !!document.getElementById('root'));
      return await fn(session);
    } finally {
      await session.close();
    }
  } finally {
    await driver.stop();
    home.remove();
  }
}

/**
 * Polls the page function `settled` (given `quiet`, in ms) until it answers
 * something other than null, and returns that; fails with `what` after
 * `timeout` ms.
 */
export async function untilSettled(s, settled, { quiet, timeout, what }) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const result = await s.run(settled, quiet);
    if (result) return result;
    await sleep(100);
  }
  throw new Error(what);
}

if (isMain(import.meta.url)) checkArgs(import.meta.url);
