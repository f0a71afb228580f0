// @vitest-environment node
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { argsVerdict } from './cli.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
// Every script is run from an empty folder: one that took an argument for a
// folder to fill would leave it there.
const cwd = mkdtempSync(join(tmpdir(), 'tovrin-cli-test-'));
afterAll(() => rmSync(cwd, { recursive: true, force: true }));

const INTERPRETERS = { sh: 'bash', py: 'python3', mjs: process.execPath };

const scripts = ['bench', 'scripts'].flatMap((folder) =>
  readdirSync(join(repo, folder))
    .filter((name) => /\.(sh|py|mjs)$/.test(name) && !name.endsWith('.test.mjs'))
    .map((name) => `${folder}/${name}`),
);

function run(script, args) {
  const interpreter = INTERPRETERS[script.slice(script.lastIndexOf('.') + 1)];
  return new Promise((done) => {
    execFile(interpreter, [join(repo, script), ...args], { cwd, timeout: 30_000 }, (error, stdout, stderr) => {
      done({ status: error ? (error.code ?? error.signal) : 0, stdout, stderr });
    });
  });
}

describe('every script under bench/ and scripts/', () => {
  it('has scripts to check', () => {
    expect(scripts).toContain('bench/make_scan_tree.py');
    expect(scripts.length).toBeGreaterThan(30);
  });

  it.each(scripts)('%s answers --help with its usage and refuses --bogus', async (script) => {
    const [help, bogus] = await Promise.all([run(script, ['--help']), run(script, ['--bogus'])]);
    expect(help).toMatchObject({ status: 0, stderr: '' });
    const firstLine = help.stdout.split('\n').find((line) => line.trim() !== '');
    expect(firstLine).toBeTruthy();
    expect(bogus).toMatchObject({ status: 2, stdout: '' });
    expect(bogus.stderr).toContain(firstLine);
    expect(readdirSync(cwd)).toEqual([]);
  });

  it.each([
    ['bench/make_scan_tree.py', ['tree', 'surplus']],
    ['bench/make_scan_tree.py', ['--needle']],
    ['bench/scan.sh', ['build', 'surplus']],
    ['bench/run-in-program.sh', ['render.mjs', 'build', 'surplus']],
    ['bench/tree.mjs', ['build', 'root', 'surplus']],
    ['bench/quickopen.mjs', ['build', 'root']],
    ['scripts/build.sh', ['surplus']],
    ['scripts/check-web-layers.mjs', ['web', 'surplus']],
  ])('%s refuses the plain arguments %j it does not take, before doing anything', async (script, args) => {
    const result = await run(script, args);
    expect(result).toMatchObject({ status: 2, stdout: '' });
    expect(readdirSync(cwd)).toEqual([]);
  });
});

describe('argsVerdict', () => {
  it.each([
    { args: [], limits: {}, verdict: { run: true } },
    { args: ['--help'], limits: {}, verdict: { help: true } },
    { args: ['build', '-h'], limits: { max: 1 }, verdict: { help: true } },
    { args: ['--bogus', '--help'], limits: {}, verdict: { refused: 'unknown option: --bogus' } },
    { args: ['-x'], limits: { max: 1 }, verdict: { refused: 'unknown option: -x' } },
    { args: ['build'], limits: {}, verdict: { refused: 'unexpected argument: build' } },
    { args: ['a', 'b'], limits: { max: 1 }, verdict: { refused: 'unexpected argument: b' } },
    { args: ['a', 'b', 'c'], limits: { min: 3 }, verdict: { run: true } },
    { args: ['a'], limits: { min: 3 }, verdict: { refused: 'missing arguments' } },
    { args: ['a'], limits: { min: 2, max: 3 }, verdict: { refused: 'missing argument' } },
    { args: ['-'], limits: { max: 1 }, verdict: { run: true } },
  ])('$args with $limits: $verdict', ({ args, limits, verdict }) => {
    expect(argsVerdict(args, limits)).toEqual(verdict);
  });
});
