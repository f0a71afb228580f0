// The main window never leaves the application's page: links in hostile
// documents (SVG, MathML, a transparent link laid over the whole window) do not
// replace it and reach no remote host; a web address the user clicks goes to
// the desktop's default handler; and a page whose process dies comes back with
// its tabs (the document it was showing unread until clicked), until crashes
// repeat and a plain error page takes its place.
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { programs } from './lib/wd.mjs';
import { xdo } from './lib/x11.mjs';

// A stand-in for the remote host a hostile document points at: it only counts.
function remoteHost() {
  const seen = [];
  const server = createServer((request, response) => {
    seen.push(request.url);
    response.end('<h1>remote</h1><script>document.title = "taken"</script>');
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve({ seen, port: server.address().port, close: () => server.close() })),
  );
}

/**
 * Makes a recording program the desktop's default handler of web addresses in
 * the sandbox (a desktop file and the user's mimeapps.list, as a desktop
 * would), and returns the file it writes each address it is given into.
 */
function installRecordingBrowser(sandbox) {
  const log = join(sandbox.root, 'browser.log');
  const program = join(sandbox.root, 'record-browser');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(program, 0o755);
  const apps = join(sandbox.env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, 'tovrin-test-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Test browser',
      `Exec=${program} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(sandbox.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    [
      '[Default Applications]',
      'x-scheme-handler/http=tovrin-test-browser.desktop',
      'x-scheme-handler/https=tovrin-test-browser.desktop',
      'x-scheme-handler/mailto=tovrin-test-browser.desktop',
      '',
    ].join('\n'),
  );
  return () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []);
}

// In the page: whether it is still the application's page, with its bridge.
const ownPage = () => ({
  url: location.href,
  bridge: typeof window.__TOVRIN_INTERNALS__?.invoke === 'function',
  title: document.title,
  app: !!document.querySelector('.app'),
});

describe('the main window keeps its page', () => {
  const runs = programs('tovrin-guard-');
  let remote;

  before(async () => {
    remote = await remoteHost();
  });

  after(async () => {
    await runs.cleanUp();
    remote.close();
  });

  async function launch(args, prepare = () => {}) {
    const sandbox = runs.sandbox();
    const extra = prepare(sandbox);
    const driver = await runs.start(sandbox);
    const session = await driver.newSession(typeof args === 'function' ? args(sandbox) : args);
    return { session, sandbox, driver, extra };
  }

  // A real press at the middle of an element (the driver's element click does
  // not take SVG and MathML parts).
  async function pressOn(s, css) {
    const at = await s.run((c) => {
      const r = document.querySelector(c).getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
    }, css);
    await pressAt(s, at.x, at.y);
  }

  async function pressAt(s, x, y) {
    await s.actions([
      {
        type: 'pointer',
        id: 'mouse',
        parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', x, y, origin: 'viewport' },
          { type: 'pointerDown', button: 0 },
          { type: 'pointerUp', button: 0 },
        ],
      },
    ]);
  }

  async function stillOwnPage(s) {
    // A navigation, if one were allowed, takes a moment to commit.
    await sleep(800);
    const page = await s.run(ownPage);
    assert.match(page.url, /^tovrin:\/\/localhost\//);
    assert.ok(page.bridge, 'the page keeps its bridge');
    assert.ok(page.app, 'the application is still drawn');
    assert.notEqual(page.title, 'taken');
  }

  it('clicks on SVG, MathML and web links leave the page in place and reach no remote host', async () => {
    const base = `http://127.0.0.1:${remote.port}`;
    const { session: s, extra: browserLog } = await launch(
      (sandbox) => [join(sandbox.files, 'links.md')],
      (sandbox) => {
        writeFileSync(
          join(sandbox.files, 'links.md'),
          [
            '# Links',
            '',
            `<svg width="120" height="60" id="svg-box"><a xlink:href="${base}/svg-xlink"><rect width="120" height="60" fill="#c33"/></a></svg>`,
            '',
            `<svg width="120" height="60" id="svg2-box"><a href="${base}/svg-href"><rect width="120" height="60" fill="#3c3"/></a></svg>`,
            '',
            `<p><math><mi href="${base}/mathml" id="ml">x</mi></math></p>`,
            '',
            `A web address: [the site](${base}/web-link).`,
            '',
          ].join('\n'),
        );
        return installRecordingBrowser(sandbox);
      },
    );
    try {
    await s.waitFor(() => document.querySelector('#svg-box rect') && document.querySelector('.viewer-content a[href$="web-link"]'));

    for (const css of ['#svg-box rect', '#svg2-box rect', '#ml']) {
      await pressOn(s, css);
      await stillOwnPage(s);
    }
    assert.deepEqual(remote.seen, [], 'no request reached the remote host');
    // SVG and MathML links go where the document's HTML links go: to the
    // desktop's browser. (The engine may hit-test an SVG part inside a block
    // not yet drawn away from where it shows, so which of them a press meets
    // is not asked.)
    const links = ['svg-xlink', 'svg-href', 'mathml'].map((path) => `${base}/${path}`);
    for (let i = 0; i < 50 && browserLog().length === 0; i++) await sleep(100);
    assert.ok(browserLog().length > 0, 'the browser got the pressed links');
    assert.deepEqual(browserLog().filter((address) => !links.includes(address)), []);
    const opened = async (address) => {
      for (let i = 0; i < 50 && !browserLog().includes(address); i++) await sleep(100);
      assert.ok(browserLog().includes(address), `the browser got ${address}: ${browserLog()}`);
    };

    // An ordinary web address opens in the desktop's browser, not in the window.
    await s.click(await s.find('.viewer-content a[href$="web-link"]'));
    await stillOwnPage(s);
    await opened(`${base}/web-link`);
    assert.deepEqual(remote.seen, [], 'the window itself fetched nothing');
    } finally {
      await s.close();
    }
  });

  it('a transparent link laid over the whole window does not take it', async () => {
    const base = `http://127.0.0.1:${remote.port}`;
    const { session: s } = await launch(
      (sandbox) => [join(sandbox.files, 'cover.md')],
      (sandbox) => {
        writeFileSync(
          join(sandbox.files, 'cover.md'),
          [
            '# Cover',
            '',
            // Laid over the window by an inline style, which documents keep.
            `<svg style="position:fixed;left:0;top:0;width:100vw;height:100vh;z-index:99999" viewBox="0 0 10 10" preserveAspectRatio="none"><a xlink:href="${base}/cover"><rect width="10" height="10" fill-opacity="0"/></a></svg>`,
            '',
          ].join('\n'),
        );
      },
    );
    await s.waitFor(() => document.querySelector('.viewer-content h1'));
    try {
      // A press in the middle of the window, wherever the document's parts are.
      await pressAt(s, 700, 500);
      await stillOwnPage(s);
      assert.deepEqual(remote.seen, []);
    } finally {
      await s.close();
    }
  });

  it("a document's style sheet leaves the application's look as it was", async () => {
    const look = () => {
      const style = (css) => {
        const element = document.querySelector(css);
        if (!element) return null;
        const { display, visibility, backgroundColor, color } = getComputedStyle(element);
        return { display, visibility, backgroundColor, color };
      };
      return {
        toolbar: style('.toolbar'),
        tabbar: style('.tabbar'),
        heading: style('.viewer-content h1'),
        styles: document.querySelectorAll('.viewer-content style, .viewer-content link').length,
      };
    };
    const { session: s } = await launch(
      (sandbox) => [join(sandbox.files, 'plain.md'), join(sandbox.files, 'styled.md')],
      (sandbox) => {
        writeFileSync(join(sandbox.files, 'plain.md'), '# Plain\n\ntext\n');
        writeFileSync(
          join(sandbox.files, 'styled.md'),
          [
            '# Styled',
            '',
            '<style>.toolbar{background:rgb(1,2,3)!important;color:rgb(4,5,6)!important}' +
              '.tabbar{display:none!important}h1{visibility:hidden!important;color:rgb(7,8,9)!important}</style>',
            '',
            '<svg width="10" height="10"><style>.toolbar{display:none!important}</style><rect width="10" height="10"/></svg>',
            '',
            '<link rel="stylesheet" href="data:text/css,.toolbar%7Bdisplay:none!important%7D">',
            '',
            'text',
            '',
          ].join('\n'),
        );
      },
    );
    try {
      const heading = () => document.querySelector('.viewer-content h1')?.textContent;
      await s.waitFor(heading);
      // Whichever opened last is shown; the other one is a click away.
      const firstTitle = await s.run(heading);
      const first = await s.run(look);
      await s.click(await s.find('.tab:not(.active)'));
      await s.waitFor((was) => (document.querySelector('.viewer-content h1')?.textContent ?? was) !== was, {
        args: [firstTitle],
      });
      const second = await s.run(look);
      const [plain, styled] = firstTitle === 'Plain' ? [first, second] : [second, first];
      assert.ok(plain.toolbar && plain.tabbar, 'the toolbar and the tab bar are drawn');
      assert.equal(styled.styles, 0, 'no style element or style sheet of the document is in the page');
      assert.deepEqual(styled.toolbar, plain.toolbar);
      assert.deepEqual(styled.tabbar, plain.tabbar);
      assert.deepEqual(styled.heading, plain.heading);
    } finally {
      await s.close();
    }
  });

  it('a killed page process brings the page back with its tabs, the shown one unread until clicked; repeated crashes end on an error page', async () => {
    // Documents that paint the window's middle red and green: the WebDriver
    // session ends with the page's process, so the screen itself tells what is
    // shown.
    const { session: s, driver } = await launch(
      (box) => [join(box.files, 'other.md'), join(box.files, 'kept.md')],
      (box) => {
        writeFileSync(join(box.files, 'other.md'), '# Other\n\n<div style="background:#10b010;height:3000px"></div>\n');
        writeFileSync(
          join(box.files, 'kept.md'),
          '# Kept across crashes\n\n<div style="background:#e01010;height:3000px"></div>\n',
        );
      },
    );
    const program = driver.child.pid;
    const children = (parents, name) =>
      execFileSync('ps', ['-eo', 'pid=,ppid=,comm='], { encoding: 'utf8' })
        .split('\n')
        .map((line) => line.trim().split(/\s+/))
        .filter((r) => r.length >= 3 && parents.includes(Number(r[1])) && (!name || r[2].startsWith(name)))
        .map((r) => Number(r[0]));
    // The driver starts the program; the program starts its web processes.
    const programs = children([program]);
    const webProcesses = () => children(programs, 'WebKitWebProces');
    const killPage = () => {
      const pids = webProcesses();
      assert.ok(pids.length > 0, 'the page has a process of its own');
      for (const pid of pids) process.kill(pid, 'SIGKILL');
    };
    // The average colour of a block in the middle of the document area.
    const middle = () => {
      const shot = execFileSync('import', ['-window', 'root', 'png:-']);
      const out = execFileSync('convert', ['png:-', '-crop', '300x200+650+450', '-scale', '1x1', 'txt:-'], {
        input: shot,
        encoding: 'utf8',
      });
      const m = /\((\d+(?:\.\d+)?),(\d+(?:\.\d+)?),(\d+(?:\.\d+)?)/.exec(out.split('\n')[1] ?? '');
      return m ? m.slice(1, 4).map(Number) : [0, 0, 0];
    };
    const near = (rgb, target) => rgb.every((v, i) => Math.abs(v - target[i]) < 24);
    const waitForColour = async (target, what) => {
      let seen;
      for (const end = Date.now() + 20000; Date.now() < end; await sleep(200)) {
        seen = middle();
        if (near(seen, target)) return;
      }
      assert.fail(`${what}: the window's middle is rgb(${seen})`);
    };
    // A real click, at a point of the page, of the window at the screen's origin.
    const clickAt = ({ x, y }) => {
      xdo('mousemove', x, y);
      xdo('click', 1);
    };
    const red = [224, 16, 16];
    const green = [16, 176, 16];
    try {
      await s.waitFor(() => document.querySelector('.viewer-content h1')?.textContent === 'Kept across crashes');
      await waitForColour(red, 'the document is shown');
      // Where kept.md is in the list of open files, for the click after the
      // session is gone.
      const keptTab = await s.run(() => {
        const entry = [...document.querySelectorAll('.panel-tab')].find((el) => el.textContent.includes('kept.md'));
        const r = entry.querySelector('.panel-tab-name').getBoundingClientRect();
        return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
      });

      // The page comes back with both tabs; the one shown at the crash is not
      // read again (that could end the process again, for ever): the other
      // tab is shown, and kept.md waits for a click.
      killPage();
      await waitForColour(green, 'the page comes back showing the other tab after a crash');
      await sleep(1000);
      assert.ok(near(middle(), green), 'the document shown at the crash stays unread');
      clickAt(keptTab);
      await waitForColour(red, 'a click on its tab shows the held-back document');

      // Two more within the minute: no more reloading, a plain error page instead.
      killPage();
      await sleep(500);
      await waitForColour([255, 255, 255], 'the page comes back after a second crash, showing neither document');
      await sleep(3000);
      assert.ok(near(middle(), [255, 255, 255]), 'neither document shown at a crash is read again');
      killPage();
      await waitForColour([244, 239, 230], 'the error page is shown after the third crash');
      // ... and stays: the program does not go on restarting the page.
      await sleep(2000);
      assert.ok(near(middle(), [244, 239, 230]), 'the error page stays');
      assert.ok(programs.every((pid) => existsSync(`/proc/${pid}`)), 'the program still runs');
    } finally {
      for (const pid of programs) {
        try {
          process.kill(pid, 'SIGTERM');
        } catch {
          /* already gone */
        }
      }
    }
  });
});
