// What the document benchmarks share: handing a file to the running program,
// finding its web process and reading that process's memory.
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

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
