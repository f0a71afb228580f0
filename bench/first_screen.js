// Resolves to when the page first drew what the element `selector` holds
// (`screen`), as wall-clock milliseconds since the epoch, beside the page's
// first contentful paint (`at`, `origin` and `start` as first_render.js gives
// them), so that the start-up benchmark can set the launch to a handed-over
// document's first screen (".viewer-content": the document view, which
// inserts its first screenful before the rest) beside the launch to the empty
// window's ( ".viewer-empty": the empty state).
//
// The first screen: the frame drawn after the first element entered the
// element `selector`, or that element itself when it has no children of its
// own to wait for. Seen from a mutation observer set when this runs; if it is
// there already, the figure is the moment this runs, an upper bound, and
// `how` says so. The paint entry is recorded when the web process paints; the
// frame is later, once the window's compositor has taken it.
(selector) =>
  new Promise((resolve) => {
    const origin = performance.timeOrigin;
    const shown = () => {
      const element = document.querySelector(selector);
      return !!element && element.childElementCount > 0;
    };
    const fcp = () => performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
    // The paint entry may come a frame after the document: wait for it too.
    const answer = (at, how) => {
      const finish = () => {
        const paint = fcp();
        if (!paint) {
          setTimeout(finish, 5);
          return;
        }
        resolve({ at: origin + paint.startTime, origin, start: paint.startTime, screen: origin + at, how, page: location.href });
      };
      finish();
    };
    if (shown()) {
      answer(performance.now(), 'already shown when looked (upper bound)');
      return;
    }
    const observer = new MutationObserver(() => {
      if (!shown()) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        // A message posted in the frame's callback arrives once it is drawn.
        const channel = new MessageChannel();
        channel.port1.onmessage = () => answer(performance.now(), 'frame after the first content in the view');
        channel.port2.postMessage(0);
      });
    });
    observer.observe(document, { subtree: true, childList: true });
  })
