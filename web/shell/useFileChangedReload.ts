// Reloads the active document once its folder has been quiet for a moment:
// each change event restarts the wait, so a burst of them (a save writes
// several times) reloads once.

import { useEffect, useRef } from 'react';
import { EVENT } from '../base/names';
import { listenUntilStopped } from '../base/platform';

export const RELOAD_DELAY_MS = 500;

export function useFileChangedReload(activePath: string | null, reload: () => void): void {
  const latest = useRef(reload);
  latest.current = reload;

  useEffect(() => {
    if (activePath === null) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = listenUntilStopped<unknown>(EVENT.fileChanged, () => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        latest.current();
      }, RELOAD_DELAY_MS);
    });
    return () => {
      if (timer !== null) clearTimeout(timer);
      stop();
    };
  }, [activePath]);
}
