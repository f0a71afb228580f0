// Resolves to when the page first rendered, as wall-clock milliseconds since
// the epoch (performance.timeOrigin + the entry's start time), so a harness can
// subtract the moment it launched the program. The start-up benchmark runs this
// same function in both programs it compares.
//
// With paint timing, the figure is the "first-contentful-paint" entry, which
// the page records itself whenever this runs. Without it, the figure is the
// first animation frame seen after the root element has children; since that is
// observed only from the moment this runs, it is an upper bound.
() =>
  new Promise((resolve) => {
    const origin = performance.timeOrigin;
    const answer = (start, how) => resolve({ at: origin + start, origin, start, how, page: location.href });
    const types = (window.PerformanceObserver && PerformanceObserver.supportedEntryTypes) || [];
    if (types.includes('paint')) {
      const pick = (entries) => entries.find((e) => e.name === 'first-contentful-paint');
      const seen = pick(performance.getEntriesByType('paint'));
      if (seen) {
        answer(seen.startTime, 'first-contentful-paint');
        return;
      }
      const observer = new PerformanceObserver((list) => {
        const entry = pick(list.getEntries());
        if (!entry) return;
        observer.disconnect();
        answer(entry.startTime, 'first-contentful-paint');
      });
      observer.observe({ type: 'paint', buffered: true });
      return;
    }
    const wait = () => {
      const root = document.getElementById('root');
      if (root && root.childElementCount > 0) {
        requestAnimationFrame(() => answer(performance.now(), 'first animation frame after the root has children'));
      } else {
        setTimeout(wait, 5);
      }
    };
    wait();
  })
