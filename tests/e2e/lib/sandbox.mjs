// Removing a test's sandbox for good. The program's helper processes (web and
// network processes) may still be writing their caches for a moment after it
// has quit, and a folder removed under them comes back; so the removal waits
// until no process runs with the sandbox as its home.
import { readdirSync, readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

function processesAt(home) {
  const mark = `HOME=${home}\0`;
  return readdirSync('/proc').filter((pid) => {
    if (!/^\d+$/.test(pid)) return false;
    try {
      return readFileSync(`/proc/${pid}/environ`, 'latin1').includes(mark);
    } catch {
      return false;
    }
  });
}

/** Waits (at most `timeout` ms) for the processes living in the sandbox to end, then removes it. */
export async function removeSandbox(sandbox, { timeout = 10000 } = {}) {
  const end = Date.now() + timeout;
  while (processesAt(sandbox.env.HOME).length > 0 && Date.now() < end) await sleep(100);
  sandbox.remove();
}
