// The window keeps answering while a long command runs: a real click on the
// toolbar's language button takes effect before the command has answered,
// while a 200 MB file is read, a folder of 100,000 files is scanned, or the
// watcher takes its first look over that folder.
import { closeSync, mkdirSync, openSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';

const LANGUAGE_BUTTON = '.toolbar-right .tool-btn:nth-child(1)';
const FILES = 100_000;

// Empty files in one folder: quick to make, and each one an entry to look at.
function makeFolder(folder) {
  mkdirSync(folder);
  for (let i = 0; i < FILES; i++) closeSync(openSync(join(folder, `File ${String(i).padStart(6, '0')}.md`), 'w'));
}

describe('a busy native side', () => {
  let sandbox;
  let driver;
  let s;

  before(async () => {
    sandbox = makeSandbox();
    driver = await Driver.start(sandbox.env);
    s = await driver.newSession();
    await s.waitFor(() => !!document.querySelector('.lang-btn-text'));
  });

  after(async () => {
    await s?.close();
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  // Starts the command in the page without waiting for it, clicks the language
  // button, and returns whether the command had answered when the click's
  // result showed (noted by the page at that very moment).
  async function clickWhileRunning(command, args) {
    await s.run(
      (c, a) => {
        const long = (window.__long = { settled: false, failure: null, settledAtClick: null });
        const label = document.querySelector('.lang-btn-text');
        const seen = new MutationObserver(() => {
          seen.disconnect();
          long.settledAtClick = long.settled;
        });
        seen.observe(label, { childList: true, characterData: true, subtree: true });
        window.__TOVRIN_INTERNALS__.invoke(c, a).then(
          () => (long.settled = true),
          (reason) => {
            long.settled = true;
            long.failure = JSON.stringify(reason);
          },
        );
      },
      command,
      args,
    );
    await s.click(await s.find(LANGUAGE_BUTTON));
    const end = await s.waitFor(() => window.__long.settled && window.__long.settledAtClick !== null && window.__long, {
      timeout: 60000,
    });
    assert.equal(end.failure, null);
    return end.settledAtClick;
  }

  it('answers a toolbar click while a 200 MB file is read', async () => {
    const big = join(sandbox.files, 'big.txt');
    writeFileSync(big, Buffer.alloc(200 * 1024 * 1024, 'lorem ipsum\n'));
    assert.equal(await clickWhileRunning('read_markdown_file', { path: big }), false, 'the click waited for the read');
  });

  it('answers a toolbar click while a folder of 100,000 files is scanned and first looked over by the watcher', async () => {
    const folder = join(sandbox.files, 'many');
    makeFolder(folder);
    assert.equal(await clickWhileRunning('scan_tree', { root: folder }), false, 'the click waited for the scan');
    // The watcher's answer is small, so it comes as soon as its look over the
    // folder ends: a click held up by that look would show after it.
    const file = join(folder, 'File 000001.md');
    assert.equal(await clickWhileRunning('watch_path', { path: file }), false, 'the click waited for the watcher');
  });
});
