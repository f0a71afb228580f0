// What every flow works on: the store, the runner of the slices' effects, the
// clock, and the little the flows keep between calls that nothing draws. The
// flows are plain functions of this context; the controller makes one per root
// and wires the flows into its operations. Every flow reads the state at the
// moment it acts (also after awaiting a dialog or a command), never a copy
// captured earlier.

import { confirmDialog } from '../../base/bridge';
import { messagesFor, type MessageTable } from '../../base/messages';
import type { FileNode } from '../../base/types';
import * as banner from '../slices/banner';
import * as bars from '../slices/bars';
import type { Effect, Step } from '../slices/effects';
import * as folder from '../slices/folder';
import type * as tabOps from '../slices/tabs';
import type { Tab, TabsState, TabsStep } from '../slices/tabs';
import * as tree from '../slices/tree';
import type { CrashRecord } from '../crashRecord';
import type { AppState, Store } from '../store';
import { saveWorkspaceState } from '../workspace';

/** What the flows keep between calls; none of it is drawn. */
export interface Held {
  /** The paths whose openTab is running. */
  openingPaths: Set<string>;
  /** The restore has read the last run's workspace record; only then do changes rewrite it. */
  workspaceRead: boolean;
  bannerTimer: ReturnType<typeof setTimeout> | null;
  /** The start-up steps that run once for the page have run. */
  startedOnce: boolean;
  /** The scans asked for, by folder. */
  scans: tree.Tickets;
  /** The folder whose opening was asked for last, while its scan runs. */
  openingFolder: { root: string; id: number } | null;
  /** The loads of tabs' content under way, with the path of the tab each fills (renames move it). */
  loads: tabOps.LoadsUnderWay;
  /** The number of the next load. */
  nextLoad: number;
  /** The documents being read again, each with whether a newer reload was asked for meanwhile. */
  reloading: Map<string, boolean>;
  /** The save under way for each document. */
  saving: Map<string, Promise<void>>;
  /** The open folder's files, made again only when the scan's nodes change. */
  files: { nodes: FileNode[]; list: FileNode[] };
  /** The crash record as this page keeps it (see crashRecord.ts), and what it follows. */
  crash: CrashWatch;
}

export interface CrashWatch {
  /** The restore has read the last page's record; only then is it written. */
  read: boolean;
  record: CrashRecord;
  /** The active path and the tab list the record last saw. */
  active: string | null;
  tabs: readonly Tab[] | null;
  /** When something was last loading or rendering, or a document became shown (ms since the epoch). */
  busyAt: number;
  timer: ReturnType<typeof setInterval> | null;
}

export interface FlowContext {
  readonly store: Store<AppState>;
  readonly get: () => AppState;
  /**
   * Lays `patch` over the state. A change that alters nothing is not made, so
   * nothing draws again for it; a change of the tab list or the active path
   * rewrites the workspace record at once.
   */
  readonly set: (patch: Partial<AppState>) => void;
  /** Sets a transition's state, then runs its effects. */
  readonly apply: <S extends Partial<AppState>>(step: Step<S>) => void;
  /** The clock for the tabs' use times and the times of go-to-line requests. */
  readonly now: () => number;
  readonly held: Held;
}

/** A context over `store`, whose effects `run` carries out. */
export function createFlowContext(
  store: Store<AppState>,
  now: () => number,
  run: (ctx: FlowContext, effect: Effect) => void,
): FlowContext {
  const get = store.get;
  const held: Held = {
    openingPaths: new Set(),
    workspaceRead: false,
    bannerTimer: null,
    startedOnce: false,
    scans: tree.noTickets(),
    openingFolder: null,
    loads: new Map(),
    nextLoad: 1,
    reloading: new Map(),
    saving: new Map(),
    files: { nodes: [], list: [] },
    crash: { read: false, record: { showing: [], heldBack: [] }, active: null, tabs: null, busyAt: 0, timer: null },
  };
  const ctx: FlowContext = {
    store,
    get,
    set(patch) {
      const current = get();
      if (Object.entries(patch).every(([key, value]) => Object.is(current[key as keyof AppState], value))) return;
      const before = store.set(bars.outlineFollowsActivePath(get(), patch));
      const after = get();
      if (held.workspaceRead && (after.tabs !== before.tabs || after.activePath !== before.activePath)) writeWorkspace(ctx);
    },
    apply(step) {
      ctx.set(step.state);
      for (const effect of step.effects) run(ctx, effect);
    },
    now,
    held,
  };
  return ctx;
}

/** Writes the record that brings this workspace back at the next start. */
export function writeWorkspace(ctx: FlowContext): void {
  saveWorkspaceState(folder.workspaceRecord(ctx.get()));
}

/** The part of the state the tab transitions read and write. */
export function tabsState(ctx: FlowContext): TabsState {
  const { tabs, activePath, editBuffers, copyBases, modifiedPaths, closedTabs } = ctx.get();
  return { tabs, activePath, editBuffers, copyBases, modifiedPaths, closedTabs };
}

/** Runs a tab transition: its state, then the watch and the load it names. */
export function applyTabs(ctx: FlowContext, step: TabsStep): void {
  ctx.apply({
    state: step.state,
    effects: [
      ...(step.watch !== null ? [{ type: 'watch', path: step.watch } as const] : []),
      ...(step.load !== null ? [{ type: 'load', path: step.load } as const] : []),
    ],
  });
}

/** The texts of the interface language current now. */
export function texts(ctx: FlowContext): MessageTable {
  return messagesFor(ctx.get().lang);
}

/** Asks a question with Yes and No; a question that cannot be asked counts as No. */
export async function ask(message: string, title: string): Promise<boolean> {
  try {
    return await confirmDialog(message, title);
  } catch {
    // A question that cannot be asked counts as No: nothing is thrown away.
    return false;
  }
}

/** Shows `error` in the banner, in place of any shown one. */
export function showError(ctx: FlowContext, error: unknown): void {
  ctx.apply(banner.showError(ctx.get(), error));
}
