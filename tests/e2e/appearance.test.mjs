// The desktop's dark preference reaches the page: the settings portal's colour
// scheme (or, without one, GTK's own settings) drives the page's
// `prefers-color-scheme` query at start and while the program runs, and a page
// whose stored theme is "system" follows it. Every case runs on a private session
// bus of its own, so that only the stand-in portal (or none) answers.
import { spawn } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { Driver, makeSandbox } from './lib/wd.mjs';

const FAKE_PORTAL = process.env.TOVRIN_FAKE_PORTAL;
if (!FAKE_PORTAL) throw new Error('TOVRIN_FAKE_PORTAL must name the stand-in portal');

const DARK_QUERY = '(prefers-color-scheme: dark)';

// Reads lines from a child's output until one matches.
function waitForLine(child, pattern, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    let errors = '';
    const timer = setTimeout(() => finish(new Error(`${what}: no "${pattern}" in time: ${text} ${errors}`)), 10000);
    const onData = (d) => {
      text += d;
      const line = text.split('\n').find((l) => pattern.test(l));
      if (line !== undefined) finish(null, line);
    };
    const onError = (d) => (errors += d);
    const onExit = (code) => finish(new Error(`${what} ended (${code}) before "${pattern}": ${text} ${errors}`));
    function finish(error, line) {
      clearTimeout(timer);
      child.stdout.off('data', onData);
      child.stderr.off('data', onError);
      child.off('exit', onExit);
      if (error) reject(error);
      else resolve(line);
    }
    child.stdout.on('data', onData);
    child.stderr.on('data', onError);
    child.once('exit', onExit);
  });
}

function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const gone = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  return gone;
}

/** A session bus of its own with nothing on it that can be started on demand. */
async function privateBus(dir) {
  mkdirSync(dir, { recursive: true });
  const config = join(dir, 'bus.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  const child = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const address = (await waitForLine(child, /^unix:/, 'dbus-daemon')).trim();
  return { address, stop: () => stopChild(child) };
}

/** The stand-in portal on the bus at `address`; `set(n)` changes its scheme. */
async function startPortal(address, args) {
  const child = spawn(FAKE_PORTAL, args, {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  await waitForLine(child, /^ready$/, 'fake portal');
  return {
    async set(scheme) {
      const sent = waitForLine(child, new RegExp(`^changed ${scheme}$`), 'fake portal');
      child.stdin.write(`${scheme}\n`);
      await sent;
    },
    stop() {
      child.stdin.end();
      return stopChild(child);
    },
  };
}

// GTK's own settings, as a desktop without a portal would leave them.
function writeGtkSettings(sandbox, lines) {
  const dir = join(sandbox.env.XDG_CONFIG_HOME, 'gtk-3.0');
  const file = join(dir, 'settings.ini');
  if (!lines) {
    rmSync(file, { force: true });
    return;
  }
  mkdirSync(dir, { recursive: true });
  writeFileSync(file, `[Settings]\n${lines.join('\n')}\n`);
}

const pageLook = (query) => ({
  dark: matchMedia(query).matches,
  theme: document.documentElement.getAttribute('data-theme'),
});

describe('the desktop appearance reaches the page', () => {
  let sandbox;
  let bus;
  let portal;
  let driver;
  let busCount = 0;

  // Starts a private bus, the stand-in portal with `portalArgs` (none for null)
  // and a driver whose program runs on that bus.
  async function desktop(portalArgs) {
    bus = await privateBus(join(sandbox.root, `bus-${busCount++}`));
    portal = portalArgs ? await startPortal(bus.address, portalArgs) : null;
    driver = await Driver.start({ ...sandbox.env, DBUS_SESSION_BUS_ADDRESS: bus.address });
  }

  async function teardown() {
    await driver?.stop();
    await portal?.stop();
    await bus?.stop();
    driver = portal = bus = null;
  }

  before(async () => {
    sandbox = makeSandbox();
    // A first run stores the theme "system"; every later run reads it.
    await desktop(['--scheme', '1']);
    const s = await driver.newSession();
    try {
      await s.waitFor((q) => matchMedia(q).matches, { args: [DARK_QUERY] });
      await s.run(() => {
        const prefs = JSON.parse(localStorage.getItem('tovrin.prefs') ?? '{}');
        prefs.theme = 'system';
        localStorage.setItem('tovrin.prefs', JSON.stringify(prefs));
      });
    } finally {
      await s.close();
      await teardown();
    }
  });

  after(async () => {
    await teardown();
    sandbox?.remove();
  });

  it('follows the portal while the program runs, and the page with the theme "system" follows', async () => {
    await desktop(['--scheme', '1']);
    const s = await driver.newSession();
    try {
      assert.equal(await s.run(() => JSON.parse(localStorage.getItem('tovrin.prefs')).theme), 'system');
      await s.waitFor((q) => matchMedia(q).matches && document.documentElement.getAttribute('data-theme') === 'dark', {
        args: [DARK_QUERY],
      });
      await s.run((q) => {
        window.__schemeChanges = [];
        matchMedia(q).addEventListener('change', (e) => window.__schemeChanges.push(e.matches));
      }, DARK_QUERY);

      // Each step: the scheme the desktop announces, and the look the page takes.
      const steps = [
        { scheme: 2, dark: false, theme: 'light' },
        { scheme: 1, dark: true, theme: 'dark' },
        { scheme: 0, dark: false, theme: 'light' }, // no preference: GTK's own, light here
        { scheme: 1, dark: true, theme: 'dark' },
      ];
      for (const step of steps) {
        await portal.set(step.scheme);
        await s.waitFor(
          (q, dark, theme) => {
            const look = { dark: matchMedia(q).matches, theme: document.documentElement.getAttribute('data-theme') };
            return look.dark === dark && look.theme === theme;
          },
          { args: [DARK_QUERY, step.dark, step.theme] },
        );
      }
      assert.deepEqual(await s.run(() => window.__schemeChanges), [false, true, false, true]);
    } finally {
      await s.close();
      await teardown();
    }
  });

  it('reads a portal that starts after the program', async () => {
    await desktop(null);
    const s = await driver.newSession();
    try {
      await sleep(500);
      assert.deepEqual(await s.run(pageLook, DARK_QUERY), { dark: false, theme: 'light' });
      portal = await startPortal(bus.address, ['--scheme', '1']);
      await s.waitFor((q) => matchMedia(q).matches && document.documentElement.getAttribute('data-theme') === 'dark', {
        args: [DARK_QUERY],
      });
      await portal.set(2);
      await s.waitFor((q) => !matchMedia(q).matches && document.documentElement.getAttribute('data-theme') === 'light', {
        args: [DARK_QUERY],
      });
    } finally {
      await s.close();
      await teardown();
    }
  });

  // What the page shows at start for each desktop: the portal's answer (null: no
  // portal on the bus) over GTK's own settings.
  const PREFER_DARK = ['gtk-application-prefer-dark-theme=1'];
  const DARK_THEME = ['gtk-theme-name=Adwaita-dark'];
  const cases = [
    { name: 'a portal preferring dark', portal: ['--scheme', '1'], gtk: null, dark: true },
    { name: 'an older portal with only Read', portal: ['--read-only', '--scheme', '1'], gtk: null, dark: true },
    { name: 'a portal preferring light over GTK prefer-dark', portal: ['--scheme', '2'], gtk: PREFER_DARK, dark: false },
    { name: 'a portal preferring light over a dark GTK theme', portal: ['--scheme', '2'], gtk: DARK_THEME, dark: false },
    { name: 'a portal without preference over GTK prefer-dark', portal: ['--scheme', '0'], gtk: PREFER_DARK, dark: true },
    { name: 'a portal without preference over GTK light', portal: ['--scheme', '0'], gtk: null, dark: false },
    { name: 'a portal answering a scheme it does not define', portal: ['--scheme', '7'], gtk: null, dark: false },
    { name: 'a portal without the setting over GTK prefer-dark', portal: ['--not-found'], gtk: PREFER_DARK, dark: true },
    { name: 'no portal, GTK light', portal: null, gtk: null, dark: false },
    { name: 'no portal, GTK prefer-dark', portal: null, gtk: PREFER_DARK, dark: true },
    { name: 'no portal, a dark GTK theme', portal: null, gtk: DARK_THEME, dark: true },
  ];
  for (const c of cases) {
    it(`starts ${c.dark ? 'dark' : 'light'} with ${c.name}`, async () => {
      writeGtkSettings(sandbox, c.gtk);
      await desktop(c.portal);
      const s = await driver.newSession();
      try {
        const want = { dark: c.dark, theme: c.dark ? 'dark' : 'light' };
        await s.waitFor(
          (q, w) => matchMedia(q).matches === w.dark && document.documentElement.getAttribute('data-theme') === w.theme,
          { args: [DARK_QUERY, want] },
        ).catch(async (e) => {
          throw new Error(`${e.message}; the page shows ${JSON.stringify(await s.run(pageLook, DARK_QUERY))}`);
        });
        // A late answer must not turn it round.
        await sleep(1000);
        assert.deepEqual(await s.run(pageLook, DARK_QUERY), want);
      } finally {
        await s.close();
        await teardown();
        writeGtkSettings(sandbox, null);
      }
    });
  }
});
