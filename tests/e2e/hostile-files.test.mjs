// Local files that must not harm the program. They reach the page as pictures,
// media and bytes, never as pages of their own: every answer of the local-file
// service forbids running as a page, and pictures and sound still load. A named pipe
// that looks like a legacy Word document does not freeze the program: the
// converter is never started on it, and the error banner says so.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

// One opaque pixel.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

/** A tenth of a second of silence as 8 kHz 8-bit mono WAV bytes. */
function wav() {
  const samples = 800;
  const b = Buffer.alloc(44 + samples, 0x80);
  b.write('RIFF', 0, 'latin1');
  b.writeUInt32LE(36 + samples, 4);
  b.write('WAVEfmt ', 8, 'latin1');
  b.writeUInt32LE(16, 16); // format chunk size
  b.writeUInt16LE(1, 20); // PCM
  b.writeUInt16LE(1, 22); // one channel
  b.writeUInt32LE(8000, 24); // samples per second
  b.writeUInt32LE(8000, 28); // bytes per second
  b.writeUInt16LE(1, 32); // bytes per frame
  b.writeUInt16LE(8, 34); // bits per sample
  b.write('data', 36, 'latin1');
  b.writeUInt32LE(samples, 40);
  return b;
}

describe('hostile local files', () => {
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

  it('local-file answers carry the sandbox policy, pictures and sound still load and no local page runs', async () => {
    const dir = join(sandbox.files, 'guard');
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'dot.png'), PNG);
    writeFileSync(join(dir, 'beep.wav'), wav());
    const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="3" height="2"><rect width="3" height="2"/></svg>';
    writeFileSync(join(dir, 'box.svg'), svg);
    writeFileSync(join(dir, 'page.html'), '<!doctype html><script>parent.postMessage("ran", "*")</script>');

    const s = await driver.newSession();
    let result;
    try {
      result = await s.runAsync(async (folder) => {
        const base = window.__TOVRIN_INTERNALS__.localFileBase;
        const url = (p) => base + encodeURIComponent(p);
        const headers = async (u) => {
          const r = await fetch(u);
          await r.arrayBuffer();
          return {
            status: r.status,
            csp: r.headers.get('Content-Security-Policy'),
            nosniff: r.headers.get('X-Content-Type-Options'),
          };
        };
        const picture = (name) =>
          new Promise((resolve) => {
            const img = new Image();
            img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
            img.onerror = () => resolve({ loaded: false, width: 0 });
            img.src = url(`${folder}/${name}`);
          });
        const pictures = [await picture('dot.png'), await picture('box.svg')];
        const sound = await new Promise((resolve) => {
          const audio = new Audio();
          audio.onloadedmetadata = () => resolve({ loaded: true, duration: Math.round(audio.duration * 10) / 10 });
          audio.onerror = () => resolve({ loaded: false, duration: 0 });
          audio.src = url(`${folder}/beep.wav`);
        });
        // A local HTML file in a frame: its script must not run, whether the frame
        // loads it or the window's navigation policy refuses it outright (then no
        // load comes, and a moment's wait stands in for it).
        let ran = false;
        const listen = (e) => {
          if (e.data === 'ran') ran = true;
        };
        window.addEventListener('message', listen);
        const frame = document.createElement('iframe');
        const loaded = new Promise((resolve) => {
          frame.addEventListener('load', resolve, { once: true });
          setTimeout(resolve, 3000);
        });
        frame.src = url(`${folder}/page.html`);
        document.body.appendChild(frame);
        await loaded;
        await new Promise((resolve) => setTimeout(resolve, 500));
        window.removeEventListener('message', listen);
        frame.remove();
        return {
          page: await headers(url(`${folder}/page.html`)),
          picture: await headers(url(`${folder}/dot.png`)),
          missing: await headers(url(`${folder}/none.png`)),
          shown: pictures,
          sound,
          ran,
        };
      }, dir);
    } finally {
      await s.close();
    }
    assert.equal(result.ok, true, JSON.stringify(result));
    const r = result.value;
    assert.deepEqual(r.page, { status: 200, csp: 'sandbox', nosniff: 'nosniff' });
    assert.deepEqual(r.picture, { status: 200, csp: 'sandbox', nosniff: 'nosniff' });
    assert.equal(r.missing.status, 404);
    assert.deepEqual(r.shown, [
      { loaded: true, width: 1 },
      { loaded: true, width: 3 },
    ]);
    assert.deepEqual(r.sound, { loaded: true, duration: 0.1 });
    assert.equal(r.ran, false, 'the local page ran its script');
  });

  it('a pipe named x.doc shows the conversion error in the banner and the page keeps answering', async () => {
    const pipe = join(sandbox.files, 'x.doc');
    execFileSync('mkfifo', [pipe]);
    const s = await driver.newSession([pipe]);
    try {
      await s.waitFor(() => !!document.querySelector('.app-error'));
      const text = await s.run(() => document.querySelector('.app-error .app-error-text')?.textContent);
      assert.equal(text, '.doc 转换失败: not a regular file');
      assert.deepEqual(await s.invoke('is_dir', { path: sandbox.files }), { ok: true, value: true });
    } finally {
      await s.close();
    }
  });
});
