import { describe, expect, it } from 'vitest';
import { layerOf, layerViolations, relativeSpecifiers } from './check-web-layers.mjs';

describe('the web layer check', () => {
  it.each([
    ['base/bridge.ts', 'base'],
    ['worker/handler.ts', 'worker'],
    ['viewers/code/render.ts', 'worker'],
    ['viewers/renderers.ts', 'worker'],
    ['viewers/code/record.ts', 'view'],
    ['viewers/registry.ts', 'view'],
    ['view/Viewer.tsx', 'view'],
    ['tree/FileTree.tsx', 'view'],
    ['shell/App.tsx', 'shell'],
    ['main.tsx', 'entry'],
    ['styles.css', 'base'],
    ['stray.ts', null],
  ])('places %s in layer %s', (path, layer) => {
    expect(layerOf(path)).toBe(layer);
  });

  it('accepts imports of the own layer and lower ones and names each one that climbs', () => {
    const edges = [
      { from: 'shell/App.tsx', to: 'view/Viewer.tsx' },
      { from: 'view/Viewer.tsx', to: 'base/i18n.tsx' },
      { from: 'viewers/code/render.ts', to: 'worker/code.ts' },
      { from: 'worker/handler.ts', to: 'viewers/renderers.ts' },
      { from: 'view/Viewer.tsx', to: 'shell/appState.ts' },
      { from: 'worker/messages.ts', to: 'view/renderClient.ts' },
      { from: 'viewers/csv/render.ts', to: 'viewers/csv/record.ts' },
      { from: 'base/storage.ts', to: 'worker/protocol.ts' },
    ];
    expect(layerViolations(edges).map(({ from, to }) => `${from} -> ${to}`)).toEqual([
      'view/Viewer.tsx -> shell/appState.ts',
      'worker/messages.ts -> view/renderClient.ts',
      'viewers/csv/render.ts -> viewers/csv/record.ts',
      'base/storage.ts -> worker/protocol.ts',
    ]);
  });

  it('finds static, dynamic, side-effect and worker-URL imports, and only relative ones', () => {
    const text = [
      "import { a } from './a';",
      "import type { B } from '../b/b';",
      "export { c } from './c';",
      "import './look.css';",
      "const lazy = () => import('../viewers/d/View');",
      "new Worker(new URL('../worker/render.worker.ts', import.meta.url));",
      "import React from 'react';",
      "// import { old } from './commented-out';",
      "/** Loaded with `lazy(() => import('./Example'))`. */",
    ].join('\n');
    expect(relativeSpecifiers(text)).toEqual([
      './a',
      '../b/b',
      './c',
      './look.css',
      '../viewers/d/View',
      '../worker/render.worker.ts',
    ]);
  });
});
