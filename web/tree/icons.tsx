// The tree's glyphs: the folder arrow and the three outlines drawn in the
// current text colour.

const CLOSED_FOLDER =
  'M1.5 4.5 A1 1 0 0 1 2.5 3.5 H6 L7.5 5 H13.5 A1 1 0 0 1 14.5 6 V11.5 A1 1 0 0 1 13.5 12.5 H2.5 A1 1 0 0 1 1.5 11.5 Z';
const OPEN_FOLDER =
  'M1.5 4.5 A1 1 0 0 1 2.5 3.5 H6 L7.5 5 H13.5 A1 1 0 0 1 14.5 6 V6.5 H1.5 Z M1.5 6.5 H14.5 L13.6 11.7 A1 1 0 0 1 12.6 12.5 H3.4 A1 1 0 0 1 2.4 11.7 Z';
const FILE = 'M3 1.5 h7 L13 4.5 V14.5 H3 Z M10 1.5 V4.5 H13 M5.5 8 h5 M5.5 10.5 h5 M5.5 5.75 h3';

function Outline({ d, size = 15, className = 'tree-icon', round = false }: { d: string; size?: number; className?: string; round?: boolean }) {
  return (
    <svg
      className={className}
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.3}
      strokeLinejoin={round ? 'round' : undefined}
      aria-hidden="true"
      focusable="false"
    >
      <path d={d} />
    </svg>
  );
}

export function FolderIcon({ open }: { open: boolean }) {
  return <Outline d={open ? OPEN_FOLDER : CLOSED_FOLDER} />;
}

export function FileIcon() {
  return <Outline d={FILE} />;
}

/** The large closed folder of the panel's empty state. */
export function EmptyFolderIcon() {
  return <Outline d={CLOSED_FOLDER} size={28} className="tree-empty-icon" round />;
}

export function Arrow({ expanded }: { expanded: boolean }) {
  return (
    <svg
      className="tree-arrow"
      width={10}
      height={10}
      viewBox="0 0 16 16"
      fill="currentColor"
      style={expanded ? { transform: 'rotate(90deg)' } : undefined}
      aria-hidden="true"
      focusable="false"
    >
      <path d="M5 3 L11 8 L5 13 Z" />
    </svg>
  );
}
