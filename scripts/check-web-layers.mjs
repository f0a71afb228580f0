#!/usr/bin/env node
// Fails when a front-end module imports from a layer above its own. The layers,
// lowest first:
//   base    platform, bridge client, names, i18n, messages, key bindings, storage,
//           shared types, path helpers, generic zoom math
//   worker  the render worker, each kind's worker half (web/viewers/<id>/render.ts)
//           and their list (web/viewers/renderers.ts)
//   view    the document view host (web/view) and the kinds' page halves
//           (web/viewers), later also web/tree and web/editor
//   shell   the application root, its state and its chrome (web/shell)
// and the page's entry (web/main.tsx) above them all. A module may import its own
// layer and the ones below it. Nor may modules import each other in a circle, by
// any road (a type, a lazily loaded view): a circle leaves no order in which the
// modules could be understood, tested or loaded one after another. Tests are not
// checked: they may reach across; nor are the helpers only tests use, which
// live apart in web/testing, and which no module may import.
//
// Usage: node scripts/check-web-layers.mjs [web folder]

import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkArgs, isMain } from './cli.mjs';

export const LAYERS = ['base', 'worker', 'view', 'shell', 'entry'];

/** The folder of the helpers only tests use (fakes of the shell and the controller). */
export const TEST_HELPERS = 'testing';

const VIEW_FOLDERS = new Set(['view', 'viewers', 'tree', 'editor']);

/**
 * The layer of a module, from its path relative to the web folder ("/"-separated);
 * null for a path outside every layer.
 */
export function layerOf(path) {
  const parts = path.split('/');
  // The page's entry and, beside it, the style sheet every layer's classes rely on.
  if (parts.length === 1) return parts[0] === 'main.tsx' ? 'entry' : parts[0] === 'styles.css' ? 'base' : null;
  const [top] = parts;
  if (top === 'base') return 'base';
  if (top === 'worker') return 'worker';
  if (top === 'viewers') {
    if (path === 'viewers/renderers.ts') return 'worker';
    if (parts.length === 3 && /^render\.tsx?$/.test(parts[2])) return 'worker';
    return 'view';
  }
  if (VIEW_FOLDERS.has(top)) return 'view';
  if (top === 'shell') return 'shell';
  return null;
}

/** The imports among `edges` ({from, to}, web-relative paths) that run against the layers. */
export function layerViolations(edges) {
  const bad = [];
  for (const { from, to } of edges) {
    const a = layerOf(from);
    const b = layerOf(to);
    if (to.startsWith(`${TEST_HELPERS}/`)) bad.push({ from, to, why: `${to} is a helper for tests only` });
    else if (a === null) bad.push({ from, to, why: `${from} lies in no layer` });
    else if (b === null) bad.push({ from, to, why: `${to} lies in no layer` });
    else if (LAYERS.indexOf(b) > LAYERS.indexOf(a)) bad.push({ from, to, why: `${a} may not import ${b}` });
  }
  return bad;
}

/**
 * The import circles among `edges`: for each group of modules that reach one
 * another, one circle through it, as the list of its modules with the first
 * repeated at the end (a module importing itself gives [a, a]). Groups and
 * circles come in a fixed order, so the report reads the same every run.
 */
export function importCircles(edges) {
  const next = new Map();
  for (const { from, to } of edges) {
    if (!next.has(from)) next.set(from, new Set());
    if (!next.has(to)) next.set(to, new Set());
    next.get(from).add(to);
  }
  const targets = (module) => [...next.get(module)].sort();

  // Tarjan's strongly connected components, without recursion: a long chain of
  // imports must not exhaust the stack.
  const index = new Map();
  const low = new Map();
  const onStack = new Set();
  const stack = [];
  const groups = [];
  let counter = 0;
  for (const root of [...next.keys()].sort()) {
    if (index.has(root)) continue;
    const work = [{ module: root, pending: targets(root) }];
    index.set(root, counter);
    low.set(root, counter++);
    stack.push(root);
    onStack.add(root);
    while (work.length > 0) {
      const frame = work[work.length - 1];
      if (frame.pending.length > 0) {
        const to = frame.pending.shift();
        if (!index.has(to)) {
          index.set(to, counter);
          low.set(to, counter++);
          stack.push(to);
          onStack.add(to);
          work.push({ module: to, pending: targets(to) });
        } else if (onStack.has(to)) {
          low.set(frame.module, Math.min(low.get(frame.module), index.get(to)));
        }
        continue;
      }
      work.pop();
      if (work.length > 0) {
        const parent = work[work.length - 1].module;
        low.set(parent, Math.min(low.get(parent), low.get(frame.module)));
      }
      if (low.get(frame.module) !== index.get(frame.module)) continue;
      const group = [];
      let member;
      do {
        member = stack.pop();
        onStack.delete(member);
        group.push(member);
      } while (member !== frame.module);
      if (group.length > 1 || next.get(member).has(member)) groups.push(new Set(group));
    }
  }

  // One shortest circle through each group's first module, found breadth first
  // within the group.
  const circles = groups.map((group) => {
    const start = [...group].sort()[0];
    const cameFrom = new Map();
    const queue = [start];
    for (let head = 0; head < queue.length; head++) {
      const module = queue[head];
      for (const to of targets(module)) {
        if (!group.has(to)) continue;
        if (to === start) {
          const circle = [start];
          for (let at = module; at !== start; at = cameFrom.get(at)) circle.splice(1, 0, at);
          return [...circle, start];
        }
        if (!cameFrom.has(to)) {
          cameFrom.set(to, module);
          queue.push(to);
        }
      }
    }
    return [start, start];
  });
  return circles.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
}

const SPECIFIER =
  /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+|\bnew\s+URL\s*\(\s*)(['"])(\.{1,2}\/[^'"]*)\1/g;

/** The relative specifiers a module's text imports (static, dynamic, side effect, worker URL). */
export function relativeSpecifiers(text) {
  // Comments may show an import as an example; they import nothing.
  const code = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/^\s*\/\/.*$/gm, '');
  const found = [];
  for (const match of code.matchAll(SPECIFIER)) found.push(match[2]);
  return found;
}

function resolveSpecifier(fromFile, specifier) {
  const base = resolve(dirname(fromFile), specifier);
  for (const candidate of [base, base + '.ts', base + '.tsx', join(base, 'index.ts'), join(base, 'index.tsx')]) {
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

function sourceFiles(folder, top = true) {
  const out = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) {
      if (!(top && entry.name === TEST_HELPERS)) out.push(...sourceFiles(path, false));
    }
    else if (/\.tsx?$/.test(entry.name) && !/\.test\.tsx?$/.test(entry.name) && !entry.name.endsWith('.d.ts')) {
      out.push(path);
    }
  }
  return out;
}

/** Every import of the modules under `webRoot`, and the specifiers that lead nowhere. */
export function collectEdges(webRoot) {
  const edges = [];
  const unresolved = [];
  const webPath = (file) => relative(webRoot, file).split(sep).join('/');
  for (const file of sourceFiles(webRoot)) {
    for (const specifier of relativeSpecifiers(readFileSync(file, 'utf8'))) {
      const target = resolveSpecifier(file, specifier);
      if (target === null) unresolved.push(`${webPath(file)}: ${specifier}`);
      else edges.push({ from: webPath(file), to: webPath(target) });
    }
  }
  return { edges, unresolved };
}

function main() {
  checkArgs(import.meta.url, { max: 1 });
  const here = dirname(fileURLToPath(import.meta.url));
  const webRoot = resolve(process.argv[2] ?? join(here, '..', 'web'));
  const { edges, unresolved } = collectEdges(webRoot);
  const bad = layerViolations(edges);
  const circles = importCircles(edges);
  for (const line of unresolved) console.error(`unresolved import: ${line}`);
  for (const { from, to, why } of bad) console.error(`layer violation: ${from} imports ${to} (${why})`);
  for (const circle of circles) console.error(`import circle: ${circle.join(' -> ')}`);
  if (bad.length > 0 || unresolved.length > 0) {
    console.error(`${bad.length + unresolved.length} offending import(s); layers, lowest first: ${LAYERS.join(' -> ')}`);
  }
  if (circles.length > 0) console.error(`${circles.length} import circle(s); break each by moving what both ends need below them`);
  if (bad.length > 0 || unresolved.length > 0 || circles.length > 0) process.exit(1);
  console.log(`web layers hold: ${edges.length} imports checked, no circles`);
}

if (isMain(import.meta.url)) main();
