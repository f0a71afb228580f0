// The page's side of the native shell: command calls, events, dialogs, the
// clipboard and local-file URLs. The shell puts its internals on the window
// before any page script runs; everything else in the page goes through here.

import { EVENT, FACILITY } from './names';
import { encodePathForUrl } from './paths';

export interface ShellInternals {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(fn: (data: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  readonly localFileBase: string;
  readonly windowLabel: string;
}

declare global {
  interface Window {
    __TOVRIN_INTERNALS__?: ShellInternals;
  }
}

function internals(): ShellInternals {
  const shell = window.__TOVRIN_INTERNALS__;
  if (!shell) throw new Error('the native shell is not available');
  return shell;
}

/** Calls a native command or facility operation; rejections pass through unchanged. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return internals().invoke(cmd, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error instanceof Error ? error.message : String(error));
  }
}

export interface ShellEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

/** Listens for an event of the shell; resolves to the function that stops listening. */
export async function listen<T>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn> {
  const shell = internals();
  const id = shell.transformCallback((data) => handler(data as ShellEvent<T>));
  try {
    await shell.invoke(FACILITY.listen, { event, handler: id });
  } catch (error) {
    shell.unregisterCallback(id);
    throw error;
  }
  return () => {
    shell.unregisterCallback(id);
    void shell.invoke(FACILITY.unlisten, { event, eventId: id }).catch(() => undefined);
  };
}

/** Listens for a shell event until the returned function is called. */
export function listenUntilStopped<T>(event: string, handler: (payload: T) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  listen<T>(event, (message) => {
    if (!stopped) handler(message.payload);
  }).then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {
      // No shell (or it refused): the page runs without this event.
    },
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** The event the shell sends for files dragged onto the window. */
export const FILE_DROP_EVENT = EVENT.fileDrop;

export interface FileDropPayload {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  position: { x: number; y: number };
}

/** The URL under which the page may load a local file. */
export function localFileUrl(path: string): string {
  const base = window.__TOVRIN_INTERNALS__?.localFileBase ?? '';
  return base + encodePathForUrl(path);
}

/** Whether `url` is one of the local-file URL service's. */
export function isLocalFileUrl(url: string): boolean {
  const base = window.__TOVRIN_INTERNALS__?.localFileBase ?? '';
  return base !== '' && url.startsWith(base);
}

export type MessageKind = 'info' | 'warning' | 'error';

/** A native message box; resolves to the pressed button: "Yes", "No" or "Ok". */
export function messageBox(options: {
  message: string;
  title?: string;
  kind?: MessageKind;
  buttons?: 'ok' | 'yesNo';
}): Promise<string> {
  return invoke<string>(FACILITY.messageBox, { ...options });
}

/**
 * Answers the window's close request: "close" now, "keep" the window, or
 * "asking" (the user is being asked; the answer follows without a time limit).
 */
export function answerClose(answer: 'close' | 'keep' | 'asking'): Promise<void> {
  return invoke<void>(FACILITY.answerClose, { answer });
}

/** The native open panel; resolves to the chosen path(s), or null when cancelled. */
export function openPanel(options: { title?: string; directory?: boolean; multiple?: boolean }): Promise<unknown> {
  return invoke<unknown>(FACILITY.openPanel, { directory: false, multiple: false, ...options });
}

/** Writes text to the system clipboard. */
export function writeClipboardText(text: string): Promise<void> {
  return invoke<void>(FACILITY.writeClipboardText, { text });
}
