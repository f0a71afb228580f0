// A stand-in for the native shell, for tests of the root: it records every
// command in order, answers from small tables, and delivers events to the
// page's listeners.

import { COMMAND, FACILITY } from '../base/names';
import type { ShellInternals } from '../base/platform';
import type { FileNode } from '../base/types';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export interface FakeShell {
  /** Every call as "command" or "command argument", in order. */
  log: string[];
  /**
   * File contents by path, as text (stored as UTF-8) or bytes; any other value
   * is the read's rejection. A file's identity follows its bytes, and a checked
   * write_file compares it as the native side does.
   */
  files: Map<string, string | Uint8Array | { code: string; detail?: string }>;
  /** Folders: scan answers by root; a value that is not a list is the scan's rejection. */
  folders: Map<string, unknown>;
  /** Queue of handed-over paths, emptied by take_pending_open_files. */
  pending: string[];
  /** Answers of the question box, used up in order ("Yes" when empty). */
  answers: Array<string | Promise<string>>;
  /** Answers of the open panel, used up in order (null when empty). */
  panels: Array<string | null>;
  /** Overrides of single commands. */
  handlers: Map<string, (args: Record<string, unknown>) => Promise<unknown>>;
  /** Delivers an event to every listener of `event`. */
  emit(event: string, payload: unknown): void;
  /** How many listeners of `event` are live. */
  listeners(event: string): number;
}

const encoder = new TextEncoder();

/** The stand-in's identity of a file: its length and a hash of its bytes. */
export function fakeIdentity(content: string | Uint8Array): string {
  const bytes = typeof content === 'string' ? encoder.encode(content) : content;
  let hash = 0x811c9dc5;
  for (const byte of bytes) hash = Math.imul(hash ^ byte, 0x01000193) >>> 0;
  return `fake:${bytes.length}:${hash.toString(16)}`;
}

/** A read's answer with the identity after the bytes, as the native side sends it when asked. */
export function withIdentity(bytes: Uint8Array, identity: string): ArrayBuffer {
  const reply = new Uint8Array(bytes.length + identity.length + 1);
  reply.set(bytes);
  reply.set(encoder.encode(identity), bytes.length);
  reply[reply.length - 1] = identity.length;
  return reply.buffer;
}

/**
 * The answer of read_markdown_file for a file holding `content`, as the native
 * side gives it for `args`: the bytes (at most `maxBytes`), then the identity
 * when it is asked for.
 */
export function readAnswer(content: string | Uint8Array, args: Record<string, unknown> = { identity: true }): ArrayBuffer {
  const all = typeof content === 'string' ? encoder.encode(content) : content;
  const bytes = typeof args.maxBytes === 'number' ? all.slice(0, args.maxBytes) : all.slice();
  return args.identity === true ? withIdentity(bytes, fakeIdentity(content)) : bytes.buffer;
}

/** The scan's listing of `nodes`, the tree of `root`, as the native side writes it. */
export function listingOf(nodes: readonly FileNode[], root: string): ArrayBuffer {
  const joined = (parent: string, name: string) => (parent.endsWith('/') ? parent + name : parent + '/' + name);
  const tokens: string[] = [];
  const groups: Array<{ children: readonly FileNode[]; parent: string }> = [{ children: nodes, parent: root }];
  for (let i = 0; i < groups.length; i++) {
    const { children, parent } = groups[i];
    for (const node of children) {
      const plain = node.path === joined(parent, node.name);
      tokens.push((node.isDir ? (plain ? 'd' : 'D') : plain ? 'f' : 'F') + node.name);
      if (!plain) tokens.push(node.path);
      if (node.isDir) groups.push({ children: node.children, parent: node.path });
    }
    tokens.push('');
  }
  return bytesOfPathText(tokens.map((token) => token + '\0').join('')).buffer as ArrayBuffer;
}

// The bytes a path text stands for, as the native side takes it: UTF-8, and
// each lone surrogate U+DC80..U+DCFF the one byte it escapes.
function bytesOfPathText(text: string): Uint8Array {
  const parts: number[] = [];
  let start = 0;
  const flush = (end: number) => parts.push(...encoder.encode(text.slice(start, end)));
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    const escaped = unit >= 0xdc80 && unit <= 0xdcff && !(i > 0 && text.charCodeAt(i - 1) >= 0xd800 && text.charCodeAt(i - 1) <= 0xdbff);
    if (!escaped) continue;
    flush(i);
    parts.push(unit - 0xdc00);
    start = i + 1;
  }
  flush(text.length);
  return Uint8Array.from(parts);
}

function describeCall(cmd: string, args: Record<string, unknown>): string {
  const main = args.path ?? args.root ?? args.alpha ?? args.event;
  return main === undefined ? cmd : `${cmd} ${String(main)}`;
}

export function installFakeShell(): FakeShell {
  const callbacks = new Map<number, (data: unknown) => void>();
  const live = new Map<number, string>();
  let nextId = 1;

  const shell: FakeShell = {
    log: [],
    files: new Map(),
    folders: new Map(),
    pending: [],
    answers: [],
    panels: [],
    handlers: new Map(),
    emit(event, payload) {
      for (const [id, name] of live) if (name === event) callbacks.get(id)?.({ event, id, payload });
    },
    listeners(event) {
      return [...live.values()].filter((name) => name === event).length;
    },
  };

  // A scan asked for its listing gets the listing of the nodes a handler or
  // the folder table gives.
  async function answer(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const value = await plainAnswer(cmd, args);
    return cmd === COMMAND.scanTree && args.listing === true && Array.isArray(value) ? listingOf(value, args.root as string) : value;
  }

  async function plainAnswer(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const handler = shell.handlers.get(cmd);
    if (handler) return handler(args);
    switch (cmd) {
      case FACILITY.listen:
        live.set(args.handler as number, args.event as string);
        return args.handler;
      case FACILITY.unlisten:
        live.delete(args.eventId as number);
        return null;
      case COMMAND.readMarkdownFile: {
        const content = shell.files.get(args.path as string);
        if (content === undefined) throw { code: 'accessFailed', detail: 'No such file or directory (os error 2)' };
        if (typeof content !== 'string' && !ArrayBuffer.isView(content)) throw content;
        return readAnswer(content, args);
      }
      case COMMAND.writeFile: {
        const path = args.path as string;
        const content = shell.files.get(path);
        if (content === undefined) throw { code: 'accessFailed', detail: 'No such file or directory (os error 2)' };
        if (typeof content !== 'string' && !ArrayBuffer.isView(content)) throw content;
        if (typeof args.expected === 'string' && args.expected !== fakeIdentity(content)) throw { code: 'fileChanged' };
        shell.files.set(path, args.content as string);
        return 'expected' in args ? fakeIdentity(args.content as string) : null;
      }
      case COMMAND.scanTree: {
        const nodes = shell.folders.get(args.root as string);
        if (!Array.isArray(nodes)) throw nodes ?? { code: 'notADir' };
        return nodes;
      }
      case COMMAND.isDir:
        return shell.folders.has(args.path as string);
      case COMMAND.takePendingOpenFiles:
        return shell.pending.splice(0);
      case FACILITY.messageBox:
        return shell.answers.shift() ?? 'Yes';
      case FACILITY.openPanel:
        return shell.panels.shift() ?? null;
      default:
        return null;
    }
  }

  const internals: ShellInternals = {
    invoke(cmd, args = {}) {
      shell.log.push(describeCall(cmd, args));
      return answer(cmd, args);
    },
    transformCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    localFileBase: 'http://127.0.0.1:1/k/',
    windowLabel: 'main',
  };
  window.__TOVRIN_INTERNALS__ = internals;
  return shell;
}
