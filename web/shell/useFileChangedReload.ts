// Reloads the active document once its folder has been quiet for a moment:
// each change event restarts the wait, so a burst of them (a save writes
// several times) reloads once.

import { useEffect, useRef } from 'react';
import { EVENT } from '../base/names';
import { listen } from '../base/platform';

export const RELOAD_DELAY_MS = 500;

export function useFileChangedReload(activePath: string | null, reload: () => void): void {
  const latest = useRef(reload);
  latest.current = reload;

  useEffect(() => {
    if (activePath === null) return;
    let stopped = false;
    let unlisten: (() => void) | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    listen<unknown>(EVENT.fileChanged, () => {
      if (stopped) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        latest.current();
      }, RELOAD_DELAY_MS);
    }).then(
      (stop) => {
        // A listener that answers after the active path has changed is let go at once.
        if (stopped) stop();
        else unlisten = stop;
      },
      () => {
        // No shell: nothing is watched, nothing reloads.
      },
    );
    return () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
      unlisten?.();
    };
  }, [activePath]);
}
