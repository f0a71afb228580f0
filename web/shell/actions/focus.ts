// Where the keyboard focus is, for the shortcuts that act on it. The regions
// are found by the classes the window's layout gives them.

/** The editor of edit mode. */
const EDITOR = '.editor-wrap';

// Each panel that has a list with a filter field: the panel, and its field.
const PANEL_FILTERS: ReadonlyArray<{ panel: string; field: string }> = [
  { panel: '.sidebar', field: '.sidebar .tree-filter' },
  { panel: '.outline-panel', field: '.outline-panel .tree-filter' },
];

/** Whether `target` lies inside the editor. */
export function insideEditor(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(EDITOR) !== null;
}

/**
 * With the focus in the side panel or the outline column: moves it to that
 * panel's filter field, its text selected, and answers true. Elsewhere it
 * does nothing and answers false.
 */
export function focusPanelFilter(): boolean {
  const focused = document.activeElement;
  if (!(focused instanceof Element)) return false;
  for (const { panel, field } of PANEL_FILTERS) {
    if (focused.closest(panel) === null) continue;
    const input = document.querySelector<HTMLInputElement>(field);
    input?.focus();
    input?.select();
    return true;
  }
  return false;
}
