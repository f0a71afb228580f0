// For tests: loading modules as the page on another desktop would.
import { vi } from 'vitest';

/**
 * Runs `load` (a dynamic import) with `navigator.platform` answering
 * `platform` and every module loaded afresh, so that what a module decides
 * from the platform at load is decided for that one. Undo with
 * `vi.restoreAllMocks()` and `vi.resetModules()`.
 */
export function loadOn<T>(platform: string, load: () => Promise<T>): Promise<T> {
  vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
  vi.resetModules();
  return load();
}
