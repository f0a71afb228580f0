// A named pipe that looks like a legacy Word document must not freeze the
// program: the converter is never started on it, and the error banner says so.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

describe('a pipe named like a .doc file', () => {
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

  it('shows the conversion error in the banner and the page keeps answering', async () => {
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
