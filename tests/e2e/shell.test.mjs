// The native shell end to end: the real program, its page from the embedded
// store, the command bridge, handed-over documents, storage and local files.
import { spawn } from 'node:child_process';
import { mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { BINARY, Driver, makeSandbox } from './lib/wd.mjs';

describe('native shell', () => {
  let sandbox;
  let driver;

  before(async () => {
    sandbox = makeSandbox();
    driver = await Driver.start(sandbox.env);
  });

  after(async () => {
    await driver?.stop();
    sandbox?.remove();
  });

  it('serves the page from the store and answers commands', async () => {
    const s = await driver.newSession();
    try {
      const page = await s.run(() => ({
        title: document.title,
        lang: document.documentElement.lang,
        root: !!document.getElementById('root'),
        url: location.href,
        scripts: [...document.querySelectorAll('script[type=module]')].map((e) => e.getAttribute('src')),
      }));
      assert.equal(page.title, 'Tovrin');
      assert.equal(page.lang, 'zh-CN');
      assert.ok(page.root);
      assert.match(page.url, /^tovrin:\/\/localhost\//);
      assert.ok(page.scripts.every((src) => src.startsWith('/assets/')));

      assert.deepEqual(await s.invoke('set_window_alpha', { alpha: 0.5 }), { ok: true, value: null });
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] });

      const unknown = await s.invoke('Is_Dir', { path: '/' });
      assert.equal(unknown.ok, false);
      assert.equal(typeof unknown.reason, 'string');
      assert.match(unknown.reason, /Is_Dir/);

      const illTyped = await s.invoke('set_window_alpha', { alpha: 'half' });
      assert.equal(illTyped.ok, false);
      assert.equal(typeof illTyped.reason, 'string');
      assert.match(illTyped.reason, /alpha/);

      // Facility calls: granted ones run, others are refused with a plain text.
      const readClipboard = await s.invoke('clipboard.read_text');
      assert.equal(readClipboard.ok, false);
      assert.equal(typeof readClipboard.reason, 'string');
      const closeWindow = await s.invoke('window.close');
      assert.equal(closeWindow.ok, false);
      assert.deepEqual(await s.invoke('clipboard.write_text', { text: 'copied' }), { ok: true, value: null });
    } finally {
      await s.close();
    }
  });

  it('queues the documents it is launched with, in order, and a second launch hands its file over', async () => {
    const a = join(sandbox.files, 'first doc.md');
    const b = join(sandbox.files, '第二.md');
    const c = join(sandbox.files, 'third.md');
    for (const f of [a, b, c]) writeFileSync(f, '# x\n');
    const tabNames = () => [...document.querySelectorAll('.tabbar .tab-name')].map((e) => e.textContent);
    const s = await driver.newSession([a, b]);
    try {
      // The page takes the queue at start-up and opens both, in the order given.
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab-name').length === 2);
      assert.deepEqual(await s.run(tabNames), ['first doc.md', '第二.md']);
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] });

      const listening = await s.runAsync(async () => {
        window.__signals = 0;
        const shell = window.__TOVRIN_INTERNALS__;
        const id = shell.transformCallback(() => (window.__signals += 1));
        await shell.invoke('event.listen', { event: 'open-file-signal', handler: id });
        return true;
      });
      assert.deepEqual(listening, { ok: true, value: true });

      // A second launch with a file hands it to the running program and exits.
      const second = spawn(BINARY, [c], { env: { ...process.env, ...sandbox.env }, stdio: 'ignore' });
      const code = await new Promise((resolve) => second.once('exit', resolve));
      assert.equal(code, 0);
      await s.waitFor(() => window.__signals >= 1);
      await s.waitFor(() => document.querySelectorAll('.tabbar .tab-name').length === 3);
      assert.deepEqual(await s.run(tabNames), ['first doc.md', '第二.md', 'third.md']);
      assert.deepEqual(await s.invoke('take_pending_open_files'), { ok: true, value: [] });
    } finally {
      await s.close();
    }
  });

  it('keeps local storage across a restart', async () => {
    const first = await driver.newSession();
    await first.run(() => localStorage.setItem('tovrin.e2e', 'kept'));
    await first.close();
    const second = await driver.newSession();
    try {
      assert.equal(await second.run(() => localStorage.getItem('tovrin.e2e')), 'kept');
    } finally {
      await second.close();
    }
  });

  it('serves local files to the page with the path rules and byte ranges', async () => {
    const dir = join(sandbox.files, 'media');
    mkdirSync(join(dir, '.hidden'), { recursive: true });
    const bytes = Buffer.alloc(1000);
    for (let i = 0; i < bytes.length; i++) bytes[i] = i % 251;
    writeFileSync(join(dir, 'clip.bin'), bytes);
    writeFileSync(join(dir, '.hidden', 'secret.txt'), 'secret');
    symlinkSync(join(dir, '.hidden', 'secret.txt'), join(dir, 'link.txt'));
    const s = await driver.newSession();
    try {
      const result = await s.runAsync(async (folder) => {
        const base = window.__TOVRIN_INTERNALS__.localFileBase;
        const url = (p) => base + encodeURIComponent(p);
        const status = async (u, init) => {
          const r = await fetch(u, init);
          return { status: r.status, range: r.headers.get('Content-Range'), size: (await r.arrayBuffer()).byteLength };
        };
        return {
          ok: await status(url(`${folder}/clip.bin`)),
          hidden: await status(url(`${folder}/.hidden/secret.txt`)),
          link: await status(url(`${folder}/link.txt`)),
          parent: await status(url(`${folder}/../media/clip.bin`)),
          missing: await status(url(`${folder}/none.bin`)),
          range: await status(url(`${folder}/clip.bin`), { headers: { Range: 'bytes=0-99' } }),
        };
      }, dir);
      assert.equal(result.ok, true, JSON.stringify(result));
      const r = result.value;
      assert.deepEqual(r.ok, { status: 200, range: null, size: 1000 });
      assert.equal(r.hidden.status, 403);
      assert.equal(r.link.status, 403);
      assert.equal(r.parent.status, 403);
      assert.equal(r.missing.status, 404);
      assert.deepEqual(r.range, { status: 206, range: 'bytes 0-99/1000', size: 100 });
    } finally {
      await s.close();
    }
  });
});
