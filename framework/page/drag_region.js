// Window drag regions: a primary-button press made directly on an element that
// carries the attribute data-drag-region (not on a child of it, and not on a
// button or link) moves the window; a double press there toggles maximised.
(function () {
  const shell = window.__TOVRIN_INTERNALS__;
  if (!shell) return;
  const clickable = 'button, a, input, select, textarea, label, [role="button"], [contenteditable=""], [contenteditable="true"]';
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (event.button !== 0 || !(target instanceof Element)) return;
    if (!target.hasAttribute('data-drag-region') || target.closest(clickable)) return;
    event.preventDefault();
    const op = event.detail === 2 ? 'window.internal_toggle_maximize' : 'window.start_dragging';
    if (event.detail > 2) return;
    shell.invoke(op, {}).catch(() => undefined);
  });
})();
