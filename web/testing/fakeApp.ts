// A window controller for the actions' tests: only what the actions touch,
// every operation a spy.
import { vi } from 'vitest';

/** A controller with only what the actions touch, the active path (and its tab's mode) and the folder's files given. */
export function fakeApp(activePath: string | null, mode: 'view' | 'edit' = 'view', files: readonly unknown[] = []) {
  return {
    store: { get: () => ({ activePath, tabs: activePath === null ? [] : [{ path: activePath, mode }] }) },
    fileList: () => files,
    openFileDialog: vi.fn(async () => {}),
    openFolderDialog: vi.fn(async () => {}),
    showGoToLine: vi.fn(),
    setMode: vi.fn(),
    saveActive: vi.fn(async () => {}),
    openSettings: vi.fn(),
    closeTab: vi.fn(async () => {}),
    reopenClosedTab: vi.fn(),
    cycleTab: vi.fn(),
    zoomBy: vi.fn(),
    zoomTo: vi.fn(),
    showQuickOpen: vi.fn(),
    stepFile: vi.fn(),
    showSearch: vi.fn(),
  };
}
