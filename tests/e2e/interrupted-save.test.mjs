// A save cut short on the real program: a large document is edited and saved,
// and the program is killed (SIGKILL, by its process id) the moment the file on
// disk first changes. At the next start the file holds the old or the new text,
// or, where it was written in place (a file with two names), the edited text
// comes back as the document's unsaved copy with the banner, and saving it
// again writes the new text.
import { execFileSync } from 'node:child_process';
import { linkSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { makeSandbox, programs } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { closeAndWait, pressInMainWindow, running } from './lib/x11.mjs';

const LINES = 200_000;
const BANNER = '上次保存被中断，修改已恢复，请再次保存: big.txt';

/** The processes whose parent is one of `parents`. */
function children(parents) {
  return execFileSync('ps', ['-eo', 'pid=,ppid='], { encoding: 'utf8' })
    .split('\n')
    .map((line) => line.trim().split(/\s+/).map(Number))
    .filter((r) => r.length === 2 && parents.includes(r[1]))
    .map((r) => r[0]);
}

/** What the page shows of the document: its banner, its unsaved mark, its first line. */
const shown = () => ({
  loaded: !!document.querySelector('.code-line') && !document.querySelector('.viewer-pending'),
  banner: document.querySelector('.app-error-text')?.textContent ?? null,
  marked: !!document.querySelector('.modified-badge'),
  firstLine: document.querySelector('.code-line .code-content')?.textContent ?? null,
});

describe('a save cut short', () => {
  const runs = programs('tovrin-interrupted-save-');
  const old = Array.from({ length: LINES }, (_, i) => `line ${String(i).padStart(6, '0')} ${'x'.repeat(90)}`).join('\n') + '\n';
  // Deleting the first line moves every later byte: a file part old and part
  // new is neither text.
  const edited = old.slice(old.indexOf('\n') + 1);

  // Each case's home and files, removed once no process of the program uses
  // them any more (the killed program's helpers end a moment after it).
  const sandboxes = [];
  after(async () => {
    await runs.cleanUp();
    for (const sandbox of sandboxes) await removeSandbox(sandbox);
  });

  for (const { kind, names } of [
    { kind: 'a file with one name is replaced whole', names: ['big.txt'] },
    { kind: 'a file with two names is written in place', names: ['big.txt', 'second name.txt'] },
  ]) {
    it(`${kind}: the next start finds the old or new text, or gives the edited text back`, async () => {
      const sandbox = makeSandbox('tovrin-interrupted-save-');
      sandboxes.push(sandbox);
      const paths = names.map((name) => join(sandbox.files, name));
      writeFileSync(paths[0], old);
      for (const other of paths.slice(1)) linkSync(paths[0], other);

      const driver = await runs.start(sandbox);
      const s = await driver.newSession([paths[0]]);
      await s.waitFor(() => !!document.querySelector('.code-line') && !document.querySelector('.viewer-pending'), {
        timeout: 60000,
      });
      await pressInMainWindow(['ctrl+e']);
      await s.waitFor(() => !!document.querySelector('.editor-wrap .cm-content'), { timeout: 60000 });
      await s.click(await s.find('.editor-wrap .cm-line'));
      await pressInMainWindow(['ctrl+Home', 'shift+Down', 'Delete']);
      await s.waitFor(() => !!document.querySelector('.modified-badge'), { timeout: 20000 });

      const [program] = children([driver.child.pid]);
      assert.ok(program, 'the driver started the program');
      const before = statSync(paths[0]);
      await pressInMainWindow(['ctrl+s']);
      // The first change of the file on disk, whatever it is: another name,
      // another length, another modification time.
      for (const end = Date.now() + 60000; ; ) {
        const now = statSync(paths[0]);
        if (now.ino !== before.ino || now.size !== before.size || now.mtimeMs !== before.mtimeMs) break;
        assert.ok(Date.now() < end, 'the save changes the file');
      }
      process.kill(program, 'SIGKILL');
      while (running(program)) await new Promise((resolve) => setImmediate(resolve));

      const left = readFileSync(paths[0], 'utf8');
      const outcome = left === old ? 'old' : left === edited ? 'new' : 'neither';
      console.log(`# ${kind}: the kill left the ${outcome} text (${left.length} bytes)`);
      if (names.length === 1) assert.notEqual(outcome, 'neither', 'a file replaced whole is never part old, part new');

      // The next start, the document handed over again (the killed program
      // may not have stored its workspace).
      const again = await (await runs.start(sandbox)).newSession([paths[0]]);
      try {
        await again.waitFor(() => !!document.querySelector('.code-line') && !document.querySelector('.viewer-pending'), {
          timeout: 60000,
        });
        const seen = await again.run(shown);
        // The banner may also say that the document was being shown when the
        // program ended; only the interrupted save's brings a copy.
        const givenBack = seen.banner === BANNER;
        console.log(`# the next start shows ${givenBack ? 'the edited text given back' : 'the file as it is'}`);
        if (outcome === 'neither' || givenBack) {
          // The text is back as the unsaved copy, shown, with the banner.
          assert.deepEqual(seen, { loaded: true, banner: BANNER, marked: true, firstLine: edited.slice(0, edited.indexOf('\n')) });
          await pressInMainWindow(['ctrl+s']);
          await again.waitFor(() => !document.querySelector('.modified-badge'), { timeout: 60000 });
        } else {
          assert.deepEqual({ ...seen, banner: undefined }, { loaded: true, banner: undefined, marked: false, firstLine: left.slice(0, left.indexOf('\n')) });
        }
        for (const path of paths) {
          const text = readFileSync(path, 'utf8');
          assert.ok(text === old || text === edited, `${path} holds the old or the new text`);
          if (outcome === 'new' || givenBack) assert.ok(text === edited, `${path} holds the new text`);
        }
        if (names.length > 1) assert.equal(statSync(paths[0]).ino, statSync(paths[1]).ino, 'both names are one file');
      } finally {
        // The next case's program must not hand its document over to this one.
        await closeAndWait(again);
      }
    });
  }
});
