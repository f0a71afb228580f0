// Every native command once through the page's bridge, on real files.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { Driver, makeSandbox } from './lib/wd.mjs';

const FIXTURES = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures');

describe('native commands through the page', () => {
  let sandbox;
  let driver;
  let s;

  // The test's session bus has no file manager, so a reveal opens the item's
  // folder with the desktop's application for folders: here a script that
  // writes down the folder it was given.
  let opened;
  function installFolderOpener(env) {
    const script = join(env.HOME, 'open-folder');
    opened = join(env.HOME, 'opened.txt');
    writeFileSync(script, `#!/bin/sh\nprintf '%s' "$1" > '${opened}'\n`);
    chmodSync(script, 0o755);
    mkdirSync(join(env.XDG_DATA_HOME, 'applications'), { recursive: true });
    writeFileSync(
      join(env.XDG_DATA_HOME, 'applications', 'tovrin-e2e-folders.desktop'),
      `[Desktop Entry]\nType=Application\nName=Folders\nExec=${script} %u\nMimeType=inode/directory;\n`,
    );
    writeFileSync(join(env.XDG_CONFIG_HOME, 'mimeapps.list'), '[Default Applications]\ninode/directory=tovrin-e2e-folders.desktop\n');
  }

  before(async () => {
    sandbox = makeSandbox();
    installFolderOpener(sandbox.env);
    driver = await Driver.start(sandbox.env);
    s = await driver.newSession();
  });

  after(async () => {
    await s?.close();
    await driver?.stop();
    sandbox?.remove();
  });

  it('answers each command with its reply', async () => {
    const docs = join(sandbox.files, 'docs');
    mkdirSync(join(docs, 'sub'), { recursive: true });
    writeFileSync(join(docs, 'b.md'), 'old text');
    writeFileSync(join(docs, 'sub', 'A.md'), '# A\n');
    writeFileSync(join(docs, 'bytes.md'), Buffer.from([0x23, 0x20, 0xe4, 0xb8, 0xad, 0x0a]));

    assert.deepEqual(await s.invoke('is_dir', { path: docs }), { ok: true, value: true });
    assert.deepEqual(await s.invoke('is_dir', { path: join(docs, 'b.md') }), { ok: true, value: false });

    const tree = await s.invoke('scan_tree', { root: docs });
    assert.deepEqual(tree, {
      ok: true,
      value: [
        { name: 'sub', path: join(docs, 'sub'), isDir: true, children: [
          { name: 'A.md', path: join(docs, 'sub', 'A.md'), isDir: false, children: [] },
        ] },
        { name: 'b.md', path: join(docs, 'b.md'), isDir: false, children: [] },
        { name: 'bytes.md', path: join(docs, 'bytes.md'), isDir: false, children: [] },
      ],
    });

    // The file's bytes arrive as raw bytes, not JSON.
    const read = await s.runAsync(async (path) => {
      const reply = await window.__TOVRIN_INTERNALS__.invoke('read_markdown_file', { path });
      return { isBuffer: reply instanceof ArrayBuffer, bytes: [...new Uint8Array(reply)] };
    }, join(docs, 'bytes.md'));
    assert.deepEqual(read, { ok: true, value: { isBuffer: true, bytes: [0x23, 0x20, 0xe4, 0xb8, 0xad, 0x0a] } });

    assert.deepEqual(await s.invoke('write_file', { path: join(docs, 'b.md'), content: '新的 text' }), { ok: true, value: null });
    assert.equal(readFileSync(join(docs, 'b.md'), 'utf8'), '新的 text');

    assert.deepEqual(await s.invoke('rename_file', { oldPath: join(docs, 'b.md'), newPath: join(docs, 'c.md') }), {
      ok: true,
      value: null,
    });
    assert.ok(existsSync(join(docs, 'c.md')) && !existsSync(join(docs, 'b.md')));

    assert.deepEqual(await s.invoke('delete_file_to_trash', { path: join(docs, 'c.md') }), { ok: true, value: null });
    assert.ok(!existsSync(join(docs, 'c.md')));
    assert.ok(existsSync(join(sandbox.env.XDG_DATA_HOME, 'Trash', 'files', 'c.md')));

    assert.deepEqual(await s.invoke('reveal_in_finder', { path: join(docs, 'sub', 'A.md') }), { ok: true, value: null });
    for (let i = 0; i < 100 && !existsSync(opened); i++) await sleep(50);
    assert.equal(readFileSync(opened, 'utf8'), join(docs, 'sub'));

    const html = await s.invoke('convert_doc_html', { path: join(FIXTURES, 'legacy-word.doc') });
    assert.equal(html.ok, true, JSON.stringify(html));
    assert.match(html.value, /Hello from a legacy Word file/);

    assert.deepEqual(await s.invoke('set_window_alpha', { alpha: 1 }), { ok: true, value: null });
    assert.deepEqual(await s.invoke('take_pending_open_files', {}), { ok: true, value: [] });
    assert.deepEqual(await s.invoke('watch_path', { path: join(docs, 'sub', 'A.md') }), { ok: true, value: null });
  });

  it('answers more large reads at once than it holds at a time, also after a reload cut some short', async () => {
    const paths = [];
    for (let i = 0; i < 8; i++) {
      paths.push(join(sandbox.files, `large-${i}.txt`));
      writeFileSync(paths[i], Buffer.alloc(2 * 1024 * 1024 + i, 0x41 + i));
    }
    const readAll = (list) =>
      s.runAsync(async (ps) => {
        const replies = await Promise.all(ps.map((path) => window.__TOVRIN_INTERNALS__.invoke('read_markdown_file', { path })));
        return replies.map((reply) => [reply.byteLength, new Uint8Array(reply)[0]]);
      }, list);
    const expected = paths.map((_, i) => [2 * 1024 * 1024 + i, 0x41 + i]);
    assert.deepEqual(await readAll(paths), { ok: true, value: expected });
    // Reads cut short by a new page: their slots go with the old page.
    await s.run((ps) => {
      for (const path of ps) window.__TOVRIN_INTERNALS__.invoke('read_markdown_file', { path });
      location.reload();
    }, paths);
    await s.waitFor(() => document.readyState === 'complete' && !!window.__TOVRIN_INTERNALS__);
    assert.deepEqual(await readAll(paths), { ok: true, value: expected });
  });

  it('rejects a failed command with its error record', async () => {
    const cases = [
      ['read_markdown_file', { path: join(sandbox.files, 'missing.md') }, 'accessFailed'],
      ['read_markdown_file', { path: sandbox.files }, 'pathIsDirFile'],
      ['scan_tree', { root: join(sandbox.files, 'missing') }, 'notADir'],
      ['convert_doc_html', { path: join(sandbox.files, 'a.docx') }, 'docOnly'],
      ['rename_file', { oldPath: join(sandbox.files, 'none.md'), newPath: join(sandbox.files, 'x.md') }, 'sourceMissing'],
    ];
    for (const [command, args, code] of cases) {
      const answer = await s.invoke(command, args);
      assert.equal(answer.ok, false, command);
      assert.equal(typeof answer.reason, 'object', command);
      assert.equal(answer.reason.code, code, command);
    }
    const binary = join(sandbox.files, 'image.bin');
    writeFileSync(binary, Buffer.from([1, 2, 0, 3]));
    assert.deepEqual(await s.invoke('read_markdown_file', { path: binary }), { ok: false, reason: { code: 'binaryFile' } });
  });

  it('tells the page when a file in the watched folder changes', async () => {
    const folder = join(sandbox.files, 'watched');
    mkdirSync(folder);
    const target = join(folder, 'note.md');
    writeFileSync(target, 'one');
    const listening = await s.runAsync(async (path) => {
      const shell = window.__TOVRIN_INTERNALS__;
      window.__changes = [];
      const id = shell.transformCallback((event) => window.__changes.push(event.payload));
      await shell.invoke('event.listen', { event: 'file-changed', handler: id });
      await shell.invoke('watch_path', { path });
      return true;
    }, target);
    assert.deepEqual(listening, { ok: true, value: true });
    writeFileSync(target, 'two');
    const changes = await s.waitFor(() => window.__changes.length > 0 && window.__changes);
    assert.ok(changes.some((paths) => Array.isArray(paths) && paths.includes(target)), JSON.stringify(changes));
  });
});
