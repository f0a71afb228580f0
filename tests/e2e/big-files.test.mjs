// Text files far larger than anything the views show: the program reads only
// their start, the Markdown render shows the head of a huge document with a
// note saying how much, neither process runs out of memory, and a file read
// only in part cannot be edited (a save would write its start over the whole).
import { execFileSync } from 'node:child_process';
import { closeSync, openSync, readFileSync, truncateSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

const MB = 1024 * 1024;

/** The program and its web processes: the driver starts the program, the program starts them. */
function processesOf(driver) {
  const table = execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter((row) => row.length >= 3);
  const programs = table.filter((row) => Number(row[1]) === driver.child.pid).map((row) => Number(row[0]));
  const web = table
    .filter((row) => programs.includes(Number(row[1])) && row[2].startsWith('WebKitWebProces'))
    .map((row) => Number(row[0]));
  return { programs, web };
}

/** Peak resident memory of every process in `pids`, in MiB; each must stay under 2 GB. */
function assertUnder2GB(pids, what) {
  assert.ok(pids.length > 0, `${what} runs`);
  const peaks = pids.map(peakMemoryOf);
  console.log(`${what}: peak MiB`, peaks.map((peak) => peak.toFixed(0)).join(', '));
  for (const peak of peaks) assert.ok(peak < 2048, `${what} peaked at ${peak.toFixed(0)} MiB`);
}

/** The peak resident memory of a process, in MiB. */
function peakMemoryOf(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/^VmHWM:\s+(\d+)/m.exec(status)?.[1] ?? 0) / 1024;
}

describe('big text files', () => {
  const cleanups = [];

  afterEach(async () => {
    for (const cleanup of cleanups.splice(0).reverse()) await cleanup();
  });

  async function launch(file) {
    const sandbox = makeSandbox('tovrin-big-');
    cleanups.push(() => sandbox.remove());
    const path = join(sandbox.files, file.name);
    file.write(path);
    const driver = await Driver.start(sandbox.env);
    cleanups.push(() => driver.stop());
    const session = await driver.newSession([path]);
    cleanups.push(() => session.close());
    return { session, driver };
  }

  it('a 210 MB Markdown file shows its head and a note, with the page process under 2 GB', async () => {
    const paragraph = '## Part\n\n' + 'Some words of a long document, again and again. '.repeat(40) + '\n\n';
    const { session: s, driver } = await launch({
      name: 'huge.md',
      write: (path) => {
        const fd = openSync(path, 'w');
        writeSync(fd, '# The very start\n\n');
        const block = Buffer.from(paragraph.repeat(Math.ceil(MB / paragraph.length)));
        for (let written = 0; written < 210 * MB; written += block.length) writeSync(fd, block);
        closeSync(fd);
      },
    });
    const started = Date.now();
    await s.waitFor(() => document.querySelector('.viewer-content h1') && document.querySelector('.markdown-truncated'), {
      timeout: 90000,
    });
    const seconds = (Date.now() - started) / 1000;
    const page = await s.run(() => ({
      first: document.querySelector('.viewer-content h1')?.textContent,
      note: document.querySelector('.markdown-truncated').textContent,
    }));
    assert.equal(page.first, 'The very start');
    assert.match(page.note, /仅渲染前 [\d,]+ 行|showing first [\d,]+ lines/);
    console.log(`210 MB Markdown: its head and note show after ${seconds.toFixed(1)} s`);
    const { programs, web } = processesOf(driver);
    assertUnder2GB(web, 'the web process');
    assertUnder2GB(programs, 'the program');
    // Only its start was read: it may not be edited.
    const button = await s.run(() => {
      const edit = document.querySelector('.mode-switch .mode-btn');
      return { disabled: edit.disabled, title: edit.title };
    });
    assert.equal(button.disabled, true);
    assert.match(button.title, /不能编辑|cannot be edited/);
  });

  it('a 2 GB text file opens showing its first lines', async () => {
    const { session: s, driver } = await launch({
      name: 'huge.txt',
      write: (path) => {
        const lines = Array.from({ length: 5000 }, (_, i) => `line ${i + 1} of a very large file`).join('\n') + '\n';
        const fd = openSync(path, 'w');
        writeSync(fd, lines);
        closeSync(fd);
        // The rest takes no room on disk, yet the file is 2 GB long.
        truncateSync(path, 2048 * MB);
      },
    });
    await s.waitFor(() => document.querySelector('.viewer-content .code-line .code-content')?.textContent === 'line 1 of a very large file', {
      timeout: 60000,
    });
    const second = await s.run(() => document.querySelectorAll('.viewer-content .code-content')[1].textContent);
    assert.equal(second, 'line 2 of a very large file');
    const { programs, web } = processesOf(driver);
    assertUnder2GB(web, 'the web process');
    assertUnder2GB(programs, 'the program');
  });
});
