// Diagram sources for bench/diagrams.sh: the costly blocks that froze the
// page, and a document of twenty blocks of ordinary size.

import { checkArgs, isMain } from '../scripts/cli.mjs';

/** A Gantt chart of 182 characters: five tasks of 1,000,000 days and one excluded date. */
export const GANTT_182 = [
  'gantt',
  'dateFormat YYYY-MM-DD',
  'excludes 2024-01-06',
  ...['a', 'b', 'c', 'd', 'e'].map((id) => `${id} :${id}, 2024-01-01, 1000000d`),
].join('\n');

/** A flowchart of `nodes` nodes and `edges` edges: a chain, then links across it. */
export function crossFlowchart(nodes, edges) {
  const lines = ['graph TD'];
  let count = 0;
  for (let i = 0; i + 1 < nodes && count < edges; i++, count++) lines.push(`  n${i}[Node ${i}] --> n${i + 1}[Node ${i + 1}]`);
  for (let i = 0; count < edges; i++, count++) lines.push(`  n${i % nodes} --> n${(i * 7 + 3) % nodes}`);
  return lines.join('\n');
}

/** A flowchart in layers `width` nodes wide, each node linked to two in the next layer. */
export function layeredFlowchart(nodes, edges, width = 6) {
  const lines = ['flowchart TD'];
  let count = 0;
  for (let i = 0; i < nodes && count < edges; i++) {
    for (const step of [width, width + 1]) {
      if (i + step < nodes && count < edges) {
        lines.push(`  n${i}[Step ${i}] --> n${i + step}[Step ${i + step}]`);
        count++;
      }
    }
  }
  return lines.join('\n');
}

/**
 * A mind map of `nodes` nodes, each with up to four children; short labels and
 * one space of indent per level, so that 3,000 nodes stay within the library's
 * own limit of 50,000 characters.
 */
export function mindmap(nodes) {
  const lines = ['mindmap', ' root((Root))'];
  const walk = (node, depth) => {
    for (let j = 1; j <= 4; j++) {
      const child = 4 * node + j;
      if (child >= nodes) return;
      lines.push(`${' '.repeat(depth)}n${child}`);
      walk(child, depth + 1);
    }
  };
  walk(0, 2);
  return lines.join('\n');
}

export function sequence(actors, messages) {
  const lines = ['sequenceDiagram'];
  for (let i = 0; i < messages; i++) lines.push(`  A${i % actors}->>A${(i * 3 + 1) % actors}: message ${i}`);
  return lines.join('\n');
}

export function stateDiagram(states, transitions) {
  const lines = ['stateDiagram-v2', '  [*] --> S0'];
  for (let i = 0; i < transitions; i++) lines.push(`  S${i % states} --> S${(i * 5 + 1) % states}`);
  return lines.join('\n');
}

export function classDiagram(classes, relations) {
  const lines = ['classDiagram'];
  for (let i = 0; i < classes; i++) lines.push(`  class C${i} {\n    +int field${i}\n    +method${i}()\n  }`);
  for (let i = 0; i < relations; i++) lines.push(`  C${i % classes} --> C${(i * 7 + 3) % classes}`);
  return lines.join('\n');
}

export function erDiagram(entities, relations) {
  const lines = ['erDiagram'];
  for (let i = 0; i < relations; i++) lines.push(`  E${i % entities} ||--o{ E${(i * 7 + 3) % entities} : has`);
  return lines.join('\n');
}

export function gantt(tasks, days, excludes = 'weekends') {
  const lines = ['gantt', 'dateFormat YYYY-MM-DD', `excludes ${excludes}`];
  for (let i = 0; i < tasks; i++) lines.push(`  t${i} :t${i}, 2024-01-${String(1 + (i % 28)).padStart(2, '0')}, ${days}d`);
  return lines.join('\n');
}

/** Twenty blocks of ordinary size and kinds, each one of those a document might hold. */
export function moderateBlocks() {
  const kinds = [
    () => layeredFlowchart(60, 90),
    () => mindmap(60),
    () => sequence(8, 60),
    () => stateDiagram(40, 60),
    () => classDiagram(20, 25),
    () => erDiagram(30, 45),
    () => crossFlowchart(40, 60),
    () => gantt(30, 20),
  ];
  return Array.from({ length: 20 }, (_, i) => kinds[i % kinds.length]());
}

/**
 * One block of each costly kind at about the budget within which the program
 * draws a block by itself (its estimate just under 1.2 s): the slowest
 * single drawings it lets through without asking.
 */
export function blocksAtBounds() {
  return [
    crossFlowchart(110, 130),
    layeredFlowchart(140, 225),
    mindmap(160),
    stateDiagram(120, 180),
    erWithAttributes(40, 60, 5),
    classWithFields(45, 6),
    sequence(10, 630),
    ganttChain(20, 1500, 'weekends'),
    ganttChain(20, 370, 'monday tuesday wednesday thursday friday saturday'),
  ];
}

/** A class diagram of `classes` classes, each with `fields` fields, joined by `relations` relations. */
export function classWithFields(classes, fields, relations = classes - 1) {
  const lines = ['classDiagram'];
  for (let i = 0; i < classes; i++) {
    lines.push(`  class C${i} {`);
    for (let j = 0; j < fields; j++) lines.push(`    +String field${j}`);
    lines.push('  }');
  }
  for (let i = 0; i < relations; i++) lines.push(`  C${i % classes} --> C${(i * 7 + 1) % classes}`);
  return lines.join('\n');
}

/** An entity-relationship diagram of `entities` entities of `attributes` attributes each. */
export function erWithAttributes(entities, relations, attributes) {
  const lines = ['erDiagram'];
  for (let i = 0; i < relations; i++) lines.push(`  E${i % entities} ||--o{ E${(i * 7 + 3) % entities} : has`);
  for (let i = 0; i < entities; i++) {
    lines.push(`  E${i} {`);
    for (let j = 0; j < attributes; j++) lines.push(`    string attr${j}`);
    lines.push('  }');
  }
  return lines.join('\n');
}

/** A Gantt chart of `tasks` tasks of `days` days each, one after the other, with or without an `excludes` line. */
export function ganttChain(tasks, days, excludes = null) {
  const lines = ['gantt', 'dateFormat YYYY-MM-DD', ...(excludes ? [`excludes ${excludes}`] : []), 'section Plan'];
  for (let i = 0; i < tasks; i++) lines.push(`  Task ${i} :t${i}, 2024-01-${String(1 + (i % 28)).padStart(2, '0')}, ${days}d`);
  return lines.join('\n');
}

export function timeline(periods, events) {
  const lines = ['timeline', '  title History'];
  for (let i = 0; i < periods; i++) lines.push(`  ${2000 + i} : ${Array.from({ length: events }, (_, j) => `event ${i}.${j}`).join(' : ')}`);
  return lines.join('\n');
}

export function gitGraph(commits, branches = 4) {
  const lines = ['gitGraph', '  commit'];
  for (let b = 1; b < branches; b++) lines.push(`  branch b${b}`, '  checkout main');
  for (let i = 0; i < commits; i++) {
    const b = i % branches;
    lines.push(`  checkout ${b === 0 ? 'main' : `b${b}`}`, '  commit');
  }
  return lines.join('\n');
}

export function journey(sections, tasks) {
  const lines = ['journey', '  title A day'];
  for (let s = 0; s < sections; s++) {
    lines.push(`  section Part ${s}`);
    for (let t = 0; t < tasks; t++) lines.push(`    Task ${s}.${t}: ${1 + ((s + t) % 5)}: Me, You`);
  }
  return lines.join('\n');
}

export function pie(slices) {
  return ['pie title Shares', ...Array.from({ length: slices }, (_, i) => `  "Slice ${i}" : ${1 + (i % 9)}`)].join('\n');
}

export function requirements(count) {
  const lines = ['requirementDiagram'];
  for (let i = 0; i < count; i++) lines.push(`  requirement r${i} {`, `    id: ${i}`, `    text: the ${i}th requirement`, '    risk: high', '    verifymethod: test', '  }');
  for (let i = 0; i < count; i++) lines.push(`  element e${i} {`, '    type: simulation', '  }', `  e${i} - satisfies -> r${i}`);
  return lines.join('\n');
}

export function c4(systems) {
  const lines = ['C4Context', '  title Systems', '  Person(user, "User", "A user")'];
  for (let i = 0; i < systems; i++) lines.push(`  System(s${i}, "System ${i}", "Does thing ${i}")`);
  for (let i = 0; i < systems; i++) lines.push(`  Rel(${i === 0 ? 'user' : `s${i - 1}`}, s${i}, "uses")`);
  return lines.join('\n');
}

export function blockDiagram(blocks) {
  const lines = ['block-beta', '  columns 8'];
  for (let i = 0; i < blocks; i++) lines.push(`  b${i}["Block ${i}"]`);
  for (let i = 1; i < blocks; i++) lines.push(`  b${i - 1} --> b${i}`);
  return lines.join('\n');
}

export function packet(rows) {
  return ['packet-beta', ...Array.from({ length: rows }, (_, i) => `  ${i * 32}-${i * 32 + 31}: "Field ${i}"`)].join('\n');
}

export function architecture(services) {
  const lines = ['architecture-beta', '  group g(cloud)[Cloud]'];
  for (let i = 0; i < services; i++) lines.push(`  service s${i}(server)[Service ${i}] in g`);
  for (let i = 1; i < services; i++) lines.push(`  s${i - 1}:R -- L:s${i}`);
  return lines.join('\n');
}

export function sankey(links) {
  const lines = ['sankey-beta'];
  for (let i = 0; i < links; i++) lines.push(`N${i % 20},M${(i * 3) % 25},${1 + (i % 7)}`);
  return lines.join('\n');
}

export function xyChart(points) {
  const xs = Array.from({ length: points }, (_, i) => `p${i}`);
  const ys = Array.from({ length: points }, (_, i) => 10 + ((i * 37) % 50));
  return ['xychart-beta', '  title "Sales"', `  x-axis [${xs.join(', ')}]`, '  y-axis "Units" 0 --> 100', `  bar [${ys.join(', ')}]`, `  line [${ys.join(', ')}]`].join('\n');
}

export function quadrant(points) {
  const lines = ['quadrantChart', '  title Reach', '  x-axis Low --> High', '  y-axis Low --> High'];
  for (let i = 0; i < points; i++) lines.push(`  Point ${i}: [${((i * 37) % 100) / 100}, ${((i * 59) % 100) / 100}]`);
  return lines.join('\n');
}

export function kanban(columns, cards) {
  const lines = ['kanban'];
  for (let c = 0; c < columns; c++) {
    lines.push(`  col${c}[Column ${c}]`);
    for (let i = 0; i < cards; i++) lines.push(`    c${c}x${i}[Card ${c}.${i}]`);
  }
  return lines.join('\n');
}

/** A Markdown document holding `sources` as diagram blocks. */
export function markdownWith(title, sources) {
  return `# ${title}\n\n` + sources.map((source, i) => `Diagram ${i + 1}.\n\n\`\`\`mermaid\n${source}\n\`\`\`\n`).join('\n');
}

if (isMain(import.meta.url)) checkArgs(import.meta.url);
