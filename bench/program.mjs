// What the document benchmarks share: handing a file to the running program,
// finding its web process, reading that process's memory, and watching how
// long the page could not answer. Imported by the benchmarks; run by itself it
// takes no arguments and does nothing.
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

/** Hands `path` (a path, or a list of them) to the running program the way a second launch does. */
export async function handOver(binary, env, path) {
  const paths = Array.isArray(path) ? path : [path];
  const child = spawn(binary, paths, { env: { ...process.env, ...env }, stdio: 'ignore' });
  const code = await new Promise((done) => child.once('exit', done));
  if (code !== 0) throw new Error(`the second launch with ${paths.length === 1 ? paths[0] : `${paths.length} paths`} ended with ${code}`);
}

/** Resolves with `promise`'s value, or with `fallback` after `ms` (a page or program that stopped answering). */
export const within = (promise, ms, fallback) => Promise.race([promise, sleep(ms).then(() => fallback)]);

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

// In the page, sent as text (so it names nothing outside itself): a
// setTimeout(0) loop whose longest delay is how long the main thread could not
// answer. Its record is `window.__blockProbe`, which the benchmarks' own page
// functions read:
//  - reset(): a new measurement from now on;
//  - split(): later delays count in a new segment (a delay counts in the
//    segment it began in); returns the segment's index;
//  - read(): { worst, segments (the worst of each), gaps, last }, the delay
//    still under way included; gaps lists the delays over `longOver` ms as
//    [start since the reset, length]; last is the loop's latest turn;
//  - stop(): the loop ends after its next turn, which still counts.
// Installing it again stops the loop before.
function blockProbeInPage(longOver) {
  const now = () => performance.now();
  if (window.__blockProbe) window.__blockProbe.running = false;
  const probe = { running: true, last: now(), from: 0, segments: [], gaps: [] };
  const segmentAt = (t) => {
    for (let i = probe.segments.length - 1; i > 0; i--) if (probe.segments[i].from <= t) return i;
    return 0;
  };
  probe.reset = () => {
    probe.from = now();
    probe.segments = [{ from: probe.from, worst: 0 }];
    probe.gaps = [];
    return true;
  };
  probe.split = () => probe.segments.push({ from: now(), worst: 0 }) - 1;
  probe.read = () => {
    const segments = probe.segments.map((segment) => segment.worst);
    if (probe.running) {
      const at = segmentAt(probe.last);
      segments[at] = Math.max(segments[at], now() - probe.last);
    }
    return { worst: Math.max(...segments), segments, gaps: probe.gaps.slice(), last: probe.last };
  };
  probe.stop = () => {
    probe.running = false;
    return true;
  };
  const tick = () => {
    const t = now();
    const gap = t - probe.last;
    const segment = probe.segments[segmentAt(probe.last)];
    if (gap > segment.worst) segment.worst = gap;
    if (longOver !== null && gap > longOver) probe.gaps.push([Math.round(probe.last - probe.from), Math.round(gap)]);
    probe.last = t;
    if (probe.running) setTimeout(tick, 0);
  };
  probe.reset();
  setTimeout(tick, 0);
  window.__blockProbe = probe;
  return true;
}

/**
 * Starts the page's block probe (above) in `session`'s page; `longOver` (ms)
 * keeps a list of the delays longer than that.
 */
export function installBlockProbe(session, { longOver = null } = {}) {
  return session.run(blockProbeInPage, longOver);
}

/**
 * Times script calls through the driver, one after another `pause` ms apart,
 * until stopped. A call waits for the page's main thread and for the
 * program's own main loop, which carries it: its time is how long the page
 * kept a caller waiting, which a timer in the page does not see when the page
 * runs a long chain of short tasks or the program itself is held. read()
 * gives the longest (the call under way included) and the median.
 */
export function roundTrips(session, { pause = 50 } = {}) {
  const state = { times: [], started: null, running: true };
  void (async () => {
    while (state.running) {
      state.started = Date.now();
      try {
        await session.run(() => true);
      } catch (error) {
        // A call the driver gave up waiting for counts for the time it
        // waited; any other failure means the session is gone.
        if (!/timeout|timed out|aborted/i.test(String(error?.message ?? error))) state.running = false;
      }
      state.times.push(Date.now() - state.started);
      state.started = null;
      if (state.running) await sleep(pause);
    }
  })();
  const read = () => {
    const underWay = state.started === null ? 0 : Date.now() - state.started;
    return { worst: state.times.reduce((a, b) => Math.max(a, b), underWay), median: median(state.times) ?? 0, calls: state.times.length };
  };
  return {
    reset() {
      state.times = [];
    },
    read,
    stop() {
      state.running = false;
      return read();
    },
  };
}

if (isMain(import.meta.url)) checkArgs(import.meta.url);
