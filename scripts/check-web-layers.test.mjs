import { describe, expect, it } from 'vitest';
import { importCircles, layerOf, layerViolations, relativeSpecifiers } from './check-web-layers.mjs';

describe('the web layer check', () => {
  it.each([
    ['base/bridge.ts', 'base'],
    ['worker/scheduler.ts', 'worker'],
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
      { from: 'worker/scheduler.ts', to: 'viewers/renderers.ts' },
      { from: 'view/Viewer.tsx', to: 'shell/appState.ts' },
      { from: 'worker/messages.ts', to: 'view/renderClient.ts' },
      { from: 'viewers/csv/render.ts', to: 'viewers/csv/record.ts' },
      { from: 'base/storage.ts', to: 'worker/protocol.ts' },
      { from: 'shell/App.tsx', to: 'testing/fakeShell.ts' },
    ];
    expect(layerViolations(edges).map(({ from, to }) => `${from} -> ${to}`)).toEqual([
      'view/Viewer.tsx -> shell/appState.ts',
      'worker/messages.ts -> view/renderClient.ts',
      'viewers/csv/render.ts -> viewers/csv/record.ts',
      'base/storage.ts -> worker/protocol.ts',
      'shell/App.tsx -> testing/fakeShell.ts',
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

  it.each([
    {
      name: 'a type imported back by the module that registers it',
      edges: [
        ['shell/controller.ts', 'shell/actions/index.ts'],
        ['shell/actions/index.ts', 'shell/actions/types.ts'],
        ['shell/actions/types.ts', 'shell/controller.ts'],
        ['shell/App.tsx', 'shell/controller.ts'],
      ],
      circles: [['shell/actions/index.ts', 'shell/actions/types.ts', 'shell/controller.ts', 'shell/actions/index.ts']],
    },
    {
      name: 'a road through a lazily loaded view, one circle for the whole group',
      edges: [
        ['view/zoom.ts', 'viewers/registry.ts'],
        ['viewers/registry.ts', 'viewers/audio/record.ts'],
        ['viewers/audio/record.ts', 'viewers/audio/View.tsx'],
        ['viewers/audio/View.tsx', 'viewers/media/pane.ts'],
        ['viewers/media/pane.ts', 'view/zoom.ts'],
        ['viewers/media/pane.ts', 'viewers/audio/View.tsx'],
      ],
      circles: [
        [
          'view/zoom.ts',
          'viewers/registry.ts',
          'viewers/audio/record.ts',
          'viewers/audio/View.tsx',
          'viewers/media/pane.ts',
          'view/zoom.ts',
        ],
      ],
    },
    { name: 'a module importing itself', edges: [['base/a.ts', 'base/a.ts']], circles: [['base/a.ts', 'base/a.ts']] },
    {
      name: 'two separate circles, one each, and no circle from a shared import',
      edges: [
        ['shell/b.ts', 'shell/a.ts'],
        ['shell/a.ts', 'shell/b.ts'],
        ['view/x.ts', 'view/y.ts'],
        ['view/y.ts', 'view/x.ts'],
        ['shell/a.ts', 'base/c.ts'],
        ['view/x.ts', 'base/c.ts'],
      ],
      circles: [
        ['shell/a.ts', 'shell/b.ts', 'shell/a.ts'],
        ['view/x.ts', 'view/y.ts', 'view/x.ts'],
      ],
    },
    {
      name: 'a diamond, which is no circle',
      edges: [
        ['shell/a.ts', 'view/b.ts'],
        ['shell/a.ts', 'view/c.ts'],
        ['view/b.ts', 'base/d.ts'],
        ['view/c.ts', 'base/d.ts'],
      ],
      circles: [],
    },
  ])('finds import circles: $name', ({ edges, circles }) => {
    expect(importCircles(edges.map(([from, to]) => ({ from, to })))).toEqual(circles);
  });

  it('walks a chain of imports far longer than the call stack would allow', () => {
    const edges = Array.from({ length: 100_000 }, (_, i) => ({ from: `base/m${i}.ts`, to: `base/m${i + 1}.ts` }));
    expect(importCircles(edges)).toEqual([]);
    edges.push({ from: 'base/m100000.ts', to: 'base/m0.ts' });
    expect(importCircles(edges)).toHaveLength(1);
  });
});
