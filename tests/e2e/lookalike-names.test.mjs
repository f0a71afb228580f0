// File names that are not UTF-8 on the real program, each beside a look-alike
// whose name holds U+FFFD itself: every row opens its own content (a picture
// too, through its local-file URL), rename and the move to the trash act on the
// row's own file, and a name handed over on the command line opens its own file.
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { BINARY, Driver, makeSandbox } from './lib/wd.mjs';
import { removeSandbox } from './lib/sandbox.mjs';
import { closeAndWait, pressInWindow, windowsTitled, xdo } from './lib/x11.mjs';
import { expectSoon, openFolderInEnglish } from './lib/app.mjs';

// Names as bytes on disk, and as the page shows them: each byte that is not
// UTF-8 as U+DC00 + byte. Names travel to the page as lists of UTF-16 code
// units, so that no driver has to carry a lone surrogate in its JSON.
const FF = Buffer.from([0xff]);
const FFFD = Buffer.from('\ufffd');
const bytes = (...parts) => Buffer.concat(parts.map((p) => (typeof p === 'string' ? Buffer.from(p) : p)));
const units = (text) => [...Array(text.length).keys()].map((i) => text.charCodeAt(i));
const NAMES = {
  oddMd: { disk: bytes('a', FF, '.md'), shown: units('a\udcff.md') },
  lookMd: { disk: bytes('a', FFFD, '.md'), shown: units('a\ufffd.md') },
  oddSvg: { disk: bytes('p', FF, '.svg'), shown: units('p\udcff.svg') },
  lookSvg: { disk: bytes('p', FFFD, '.svg'), shown: units('p\ufffd.svg') },
};
const circle = (size) => `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}"><circle r="${size / 2}" cx="${size / 2}" cy="${size / 2}"/></svg>`;

// In the page: the centre of the row whose name has the code units `shown`.
function rowOf(s, shown) {
  return s.run((u) => {
    const name = String.fromCharCode(...u);
    const row = [...document.querySelectorAll('.tree-row')].find((r) => r.querySelector('.tree-name')?.textContent === name);
    if (!row) return null;
    const box = row.getBoundingClientRect();
    return { x: Math.round(box.left + 40), y: Math.round(box.top + box.height / 2) };
  }, shown);
}

// Moves the real X pointer onto the row and presses `button` there.
async function pointAtRow(s, shown, button) {
  const at = await rowOf(s, shown);
  assert.ok(at, `a row shows ${String.fromCharCode(...shown)}`);
  const [id] = windowsTitled('Tovrin');
  const win = /Position:\s*(-?\d+),(-?\d+)/.exec(xdo('getwindowgeometry', id));
  xdo('mousemove', Number(win[1]) + at.x, Number(win[2]) + at.y);
  await sleep(100);
  xdo('click', String(button));
  await sleep(600); // two quick clicks would be a double click
}

async function chooseFromMenu(s, shown, label) {
  await pointAtRow(s, shown, 3);
  await s.waitFor(() => !!document.querySelector('.tree-context-menu'));
  for (const entry of await s.findAll('.tree-context-menu .tree-context-item')) {
    if ((await s.cmd('GET', `/element/${entry}/text`)) === label) return s.click(entry);
  }
  assert.fail(`the menu has no entry ${label}`);
}

// In the page: the shown document's text, and whether the active tab's path ends in `shown`.
const shownText = () => document.querySelector('.markdown-body')?.textContent.trim() ?? null;
const activeTabEndsWith = (u) => !!document.querySelector('.tabbar .tab.active')?.getAttribute('title')?.endsWith('/' + String.fromCharCode(...u));
const pictureWidth = () => document.querySelector('.viewer-image img')?.naturalWidth ?? null;

describe('names that are not UTF-8 beside their look-alikes', () => {
  let sandbox;
  let driver;
  let s;
  let folder;
  const at = (name) => Buffer.concat([Buffer.from(folder + '/'), name]);

  before(async () => {
    sandbox = makeSandbox('tovrin-lookalike-');
    folder = join(sandbox.files, 'names');
    mkdirSync(folder);
    writeFileSync(at(NAMES.oddMd.disk), '# Bytes FF\n');
    writeFileSync(at(NAMES.lookMd.disk), '# Real FFFD\n');
    writeFileSync(at(NAMES.oddSvg.disk), circle(10));
    writeFileSync(at(NAMES.lookSvg.disk), circle(30));
    driver = await Driver.start(sandbox.env);
    s = await driver.newSession();
    await openFolderInEnglish(s, folder);
  });

  after(async () => {
    if (s) await closeAndWait(s);
    await driver?.stop();
    if (sandbox) await removeSandbox(sandbox);
  });

  it('opens each row with its own content, pictures included', async () => {
    for (const [name, text] of [[NAMES.oddMd, 'Bytes FF'], [NAMES.lookMd, 'Real FFFD'], [NAMES.oddMd, 'Bytes FF']]) {
      await pointAtRow(s, name.shown, 1);
      await expectSoon(s, `() => (${activeTabEndsWith})(${JSON.stringify(name.shown)})`, true, 'its tab is active');
      await expectSoon(s, shownText, text, 'its own content');
    }
    for (const [name, width] of [[NAMES.oddSvg, 10], [NAMES.lookSvg, 30]]) {
      await pointAtRow(s, name.shown, 1);
      await expectSoon(s, pictureWidth, width, 'its own picture');
    }
  });

  it('renames and moves to the trash the row’s own file', async () => {
    // The new name keeps the byte that is not UTF-8: typed in front of the old one.
    await chooseFromMenu(s, NAMES.oddMd.shown, 'Rename…');
    await s.waitFor(() => document.activeElement?.classList.contains('tree-rename-input'));
    await s.actions([{ type: 'key', id: 'keyboard', actions: ['\uE011', 'x', '-', '\uE007'].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]) }]);
    await s.cmd('DELETE', '/actions');
    const renamed = bytes('x-', NAMES.oddMd.disk);
    await s.waitFor(() => !!document.querySelector('.tree-row'));
    for (let i = 0; i < 50 && !existsSync(at(renamed)); i++) await sleep(100);
    assert.equal(readFileSync(at(renamed), 'utf8'), '# Bytes FF\n');
    assert.ok(!existsSync(at(NAMES.oddMd.disk)));
    assert.equal(readFileSync(at(NAMES.lookMd.disk), 'utf8'), '# Real FFFD\n');

    await chooseFromMenu(s, NAMES.lookMd.shown, 'Move to Trash');
    await pressInWindow('Delete File', ['alt+y']);
    for (let i = 0; i < 50 && existsSync(at(NAMES.lookMd.disk)); i++) await sleep(100);
    assert.ok(!existsSync(at(NAMES.lookMd.disk)));
    assert.equal(readFileSync(at(renamed), 'utf8'), '# Bytes FF\n');
    const trashed = readdirSync(join(sandbox.env.XDG_DATA_HOME, 'Trash', 'files'), { encoding: 'buffer' });
    assert.deepEqual(trashed, [NAMES.lookMd.disk]);
  });

  it('opens a name handed over on the command line as its own file', async () => {
    writeFileSync(at(bytes('c', FF, '.md')), '# Handed over\n');
    writeFileSync(at(bytes('c', FFFD, '.md')), '# Look-alike\n');
    // The name's bytes go to the second launch as they are (a shell builds them).
    const child = spawn('bash', ['-c', `exec "$0" "$1"$'/c\\xff.md'`, BINARY, folder], {
      env: { ...process.env, ...sandbox.env },
      stdio: 'ignore',
    });
    assert.equal(await new Promise((done) => child.once('exit', done)), 0);
    await expectSoon(s, `() => (${activeTabEndsWith})(${JSON.stringify(units('c\udcff.md'))})`, true, 'its tab');
    await expectSoon(s, shownText, 'Handed over', 'its own content');
  });
});
