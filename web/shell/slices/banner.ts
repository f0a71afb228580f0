// The error banner: the last error, until it is closed or its time runs out.

import type { Step } from './effects';

/** What the error banner shows; `id` is new for every error, even a repeated one. */
export interface BannerState {
  error: unknown;
  id: number;
}

export interface BannerSlice {
  banner: BannerState | null;
}

/** Time the error banner stays after its last error. */
export const BANNER_TIMEOUT_MS = 8000;

export function initialBanner(): BannerSlice {
  return { banner: null };
}

/** Shows `error` in place of any shown one, with a time of its own. */
export function showError(state: BannerSlice, error: unknown): Step<BannerSlice> {
  const id = (state.banner?.id ?? 0) + 1;
  return { state: { banner: { error, id } }, effects: [{ type: 'bannerTimer', id }] };
}

export function closeBanner(_state: BannerSlice): Step<BannerSlice> {
  return { state: { banner: null }, effects: [{ type: 'cancelBannerTimer' }] };
}

/** The time of banner `id` ran out: it goes, unless a newer error has replaced it. */
export function bannerExpired(state: BannerSlice, id: number): BannerSlice {
  return state.banner?.id === id ? { banner: null } : state;
}
