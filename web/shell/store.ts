// The application's state, made of the slices in ./slices, and the one store
// that holds it outside React.

import { initialBanner, type BannerSlice } from './slices/banner';
import { initialBars, type BarsSlice } from './slices/bars';
import { initialFolder, type FolderSlice } from './slices/folder';
import { initialPreferences, type PreferencesSlice } from './slices/preferences';
import { initialRecents, type RecentsSlice } from './slices/recents';
import { initialSession, type SessionSlice } from './slices/session';
import { initialTabs, type TabsState } from './slices/tabs';
import { initialTree, type TreeSlice } from './slices/tree';

export type AppState = PreferencesSlice &
  FolderSlice &
  TabsState &
  RecentsSlice &
  BannerSlice &
  BarsSlice &
  TreeSlice &
  SessionSlice;

/** The state at the first render: preferences, system appearance, everything else empty. */
export function initialAppState(): AppState {
  return {
    ...initialPreferences(),
    ...initialFolder(),
    ...initialTabs(),
    ...initialRecents(),
    ...initialBanner(),
    ...initialBars(),
    ...initialTree(),
    ...initialSession(),
  };
}

type Listener = () => void;

/** A value that can be read and replaced, telling its subscribers of each change. */
export class Store<S extends object> {
  private state: S;
  private readonly listeners = new Set<Listener>();

  constructor(initial: S) {
    this.state = initial;
  }

  readonly get = (): S => this.state;

  readonly subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Lays `patch` over the state; returns the state before it. */
  set(patch: Partial<S>): S {
    const before = this.state;
    this.state = { ...before, ...patch };
    for (const listener of [...this.listeners]) listener();
    return before;
  }
}
