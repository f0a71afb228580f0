// What a transition asks the controller to do, as data: the transitions stay
// pure, the controller runs these.

export type Effect =
  /** Watch this path (the newly active document) for changes. */
  | { type: 'watch'; path: string }
  /** Read the content of the tab of this path. */
  | { type: 'load'; path: string }
  /** Close the banner of this id after its time, unless another has replaced it. */
  | { type: 'bannerTimer'; id: number }
  | { type: 'cancelBannerTimer' };

/** A transition's result: the slice's new state and the effects to run. */
export interface Step<S> {
  state: S;
  effects: readonly Effect[];
}
