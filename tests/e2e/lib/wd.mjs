// A small W3C WebDriver client for WebKitWebDriver, and helpers that start the
// real program under it with its own home, data and cache folders.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const BINARY = process.env.TOVRIN_BINARY;
if (!BINARY) throw new Error('TOVRIN_BINARY must name the built program');

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const REQUEST_TIMEOUT_MS = 90_000;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** A folder for one test, with the program's home, data and cache inside. */
export function makeSandbox(name = 'tovrin-e2e-') {
  const root = mkdtempSync(join(tmpdir(), name));
  const env = {
    HOME: join(root, 'home'),
    XDG_DATA_HOME: join(root, 'home', '.local', 'share'),
    XDG_CACHE_HOME: join(root, 'home', '.cache'),
    XDG_CONFIG_HOME: join(root, 'home', '.config'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true });
  const files = join(root, 'files');
  mkdirSync(files);
    // The web view's helper processes may still be writing their caches for a
  // moment after the program quits: retry, and never fail a test on clean-up.
  const remove = () => {
    try {
      rmSync(root, { recursive: true, force: true, maxRetries: 3, retryDelay: 50 });
    } catch {
      /* left in the temporary folder */
    }
  };
  return { root, files, env, remove };
}

export class Driver {
  static async start(env = {}) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], {
      env: { ...process.env, ...env, TOVRIN_AUTOMATION: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const driver = new Driver(`http://127.0.0.1:${port}`, child, () => stderr);
    for (let i = 0; i < 100; i++) {
      try {
        const status = await driver.request('GET', '/status');
        if (status.ready !== false) return driver;
      } catch {
        /* not listening yet */
      }
      await sleep(100);
    }
    child.kill();
    throw new Error(`WebKitWebDriver did not start: ${stderr}`);
  }

  constructor(base, child, stderr) {
    this.base = base;
    this.child = child;
    this.stderr = stderr;
  }

  async request(method, path, body) {
    let response;
    try {
      response = await fetch(this.base + path, {
        method,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
        // A program that failed to start leaves the driver waiting: fail fast,
        // with what the driver printed.
        signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
      });
    } catch (error) {
      throw new Error(`${method} ${path}: ${error.message}\n${this.stderr()}`);
    }
    const text = await response.text();
    const data = text ? JSON.parse(text) : {};
    if (!response.ok || (data.value && data.value.error)) {
      const v = data.value ?? {};
      throw new Error(`${method} ${path}: ${v.error ?? response.status}: ${v.message ?? text}`);
    }
    return data.value;
  }

  /** Starts the program (`binary`, the one built by default) with `args` (paths to open) and waits for its page. */
  async newSession(args = [], binary = BINARY) {
    const value = await this.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    const session = new Session(this, value.sessionId);
    await session.waitFor(() => document.readyState === 'complete' && !!document.getElementById('root'));
    return session;
  }

  async stop() {
    this.child.kill('SIGTERM');
    await new Promise((resolve) => {
      if (this.child.exitCode !== null) resolve();
      else this.child.once('exit', resolve);
    });
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  cmd(method, path, body) {
    return this.driver.request(method, `/session/${this.id}${path}`, body);
  }

  /** Runs a function in the page; its arguments and result travel as JSON. */
  run(fn, ...args) {
    return this.cmd('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  /** Runs an async function in the page: {ok: true, value} or {ok: false, reason}. */
  runAsync(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1)))
        .then((value) => done({ ok: true, value }), (reason) => done({ ok: false, reason: reason instanceof Error ? String(reason) : reason }));`;
    return this.cmd('POST', '/execute/async', { script, args });
  }

  /** Calls a command through the page's bridge: {ok, value} or {ok: false, reason}. */
  invoke(command, args = {}) {
    return this.runAsync((c, a) => window.__TOVRIN_INTERNALS__.invoke(c, a), command, args);
  }

  async waitFor(fn, { timeout = 10000, args = [] } = {}) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.run(fn, ...args);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(50);
    }
    throw new Error(`timed out waiting for ${fn}: ${last}`);
  }

  async find(css) {
    const value = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return value[ELEMENT];
  }

  async findAll(css) {
    const value = await this.cmd('POST', '/elements', { using: 'css selector', value: css });
    return value.map((v) => v[ELEMENT]);
  }

  click(element) {
    return this.cmd('POST', `/element/${element}/click`, {});
  }

  type(element, text) {
    return this.cmd('POST', `/element/${element}/value`, { text });
  }

  actions(actions) {
    return this.cmd('POST', '/actions', { actions });
  }

  async screenshot() {
    return Buffer.from(await this.cmd('GET', '/screenshot'), 'base64');
  }

  async close() {
    try {
      await this.cmd('DELETE', '');
    } catch {
      /* the program may already have quit */
    }
  }
}

/**
 * The programs one test file starts: each case gets its own sandbox (its own
 * home, so nothing of an earlier case is restored into it) and driver; the
 * file's `after` calls `cleanUp`, which stops them all and removes the sandboxes.
 */
export function programs(prefix) {
  const sandboxes = [];
  const drivers = [];
  return {
    sandbox() {
      const sandbox = makeSandbox(prefix);
      sandboxes.push(sandbox);
      return sandbox;
    },
    async start(sandbox) {
      const driver = await Driver.start(sandbox.env);
      drivers.push(driver);
      return driver;
    },
    async launch(sandbox, args) {
      return (await this.start(sandbox)).newSession(args);
    },
    async cleanUp() {
      for (const driver of drivers) await driver.stop();
      for (const sandbox of sandboxes) sandbox.remove();
    },
  };
}
