// A stand-in for the native shell, for tests of the root: it records every
// command in order, answers from small tables, and delivers events to the
// page's listeners.

import { COMMAND, FACILITY } from './names';
import type { ShellInternals } from './platform';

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
  /** File contents by path; a value that is not a text is the read's rejection. */
  files: Map<string, string | { code: string; detail?: string }>;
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

  async function answer(cmd: string, args: Record<string, unknown>): Promise<unknown> {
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
        if (typeof content !== 'string') throw content;
        const bytes = new TextEncoder().encode(content);
        return typeof args.maxBytes === 'number' ? bytes.slice(0, args.maxBytes).buffer : bytes.buffer;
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
