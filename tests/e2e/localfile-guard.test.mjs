// Local files reach the page as pictures, media and bytes, never as pages of
// their own: every answer of the local-file service forbids running as a page,
// and a picture still loads.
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

describe('the local-file service', () => {
  let sandbox;
  let driver;
  let s;

  before(async () => {
    sandbox = makeSandbox();
    driver = await Driver.start(sandbox.env);
    s = await driver.newSession();
  });

  after(async () => {
    await s?.close();
    await driver?.stop();
    sandbox?.remove();
  });

  it('answers with the sandbox policy, keeps pictures loading and runs no local page', async () => {
    const dir = join(sandbox.files, 'guard');
    mkdirSync(dir, { recursive: true });
    writeFileSync(join(dir, 'dot.png'), PNG);
    writeFileSync(join(dir, 'page.html'), '<!doctype html><script>parent.postMessage("ran", "*")</script>');

    const result = await s.runAsync(async (folder) => {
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
      const picture = await new Promise((resolve) => {
        const img = new Image();
        img.onload = () => resolve({ loaded: true, width: img.naturalWidth });
        img.onerror = () => resolve({ loaded: false, width: 0 });
        img.src = url(`${folder}/dot.png`);
      });
      // A local HTML file in a frame: it loads, but its script must not run.
      let ran = false;
      const listen = (e) => {
        if (e.data === 'ran') ran = true;
      };
      window.addEventListener('message', listen);
      const frame = document.createElement('iframe');
      const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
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
        shown: picture,
        ran,
      };
    }, dir);
    assert.equal(result.ok, true, JSON.stringify(result));
    const r = result.value;
    assert.deepEqual(r.page, { status: 200, csp: 'sandbox', nosniff: 'nosniff' });
    assert.deepEqual(r.picture, { status: 200, csp: 'sandbox', nosniff: 'nosniff' });
    assert.equal(r.missing.status, 404);
    assert.deepEqual(r.shown, { loaded: true, width: 1 });
    assert.equal(r.ran, false, 'the local page ran its script');
  });
});
