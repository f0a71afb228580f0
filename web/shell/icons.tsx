// Line icons of the window's chrome, drawn in the current text colour.

import type { ReactNode } from 'react';

interface IconProps {
  size?: number;
}

function Icon({ name, size = 16, children }: IconProps & { name: string; children: ReactNode }) {
  return (
    <svg
      className={`icon icon-${name}`}
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.3}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export function GearIcon(props: IconProps) {
  return (
    <Icon name="gear" {...props}>
      <circle cx="8" cy="8" r="2.2" />
      <path d="M8 1.5v1.8M8 12.7v1.8M1.5 8h1.8M12.7 8h1.8M3.4 3.4l1.3 1.3M11.3 11.3l1.3 1.3M3.4 12.6l1.3-1.3M11.3 4.7l1.3-1.3" />
      <circle cx="8" cy="8" r="4.6" />
    </Icon>
  );
}

export function SunIcon(props: IconProps) {
  return (
    <Icon name="sun" {...props}>
      <circle cx="8" cy="8" r="3" />
      <path d="M8 1.2v1.6M8 13.2v1.6M1.2 8h1.6M13.2 8h1.6M3.2 3.2l1.1 1.1M11.7 11.7l1.1 1.1M3.2 12.8l1.1-1.1M11.7 4.3l1.1-1.1" />
    </Icon>
  );
}

export function MoonIcon(props: IconProps) {
  return (
    <Icon name="moon" {...props}>
      <path d="M13.5 10.2A5.8 5.8 0 0 1 5.8 2.5a5.8 5.8 0 1 0 7.7 7.7Z" />
    </Icon>
  );
}

export function ChevronLeftIcon(props: IconProps) {
  return (
    <Icon name="chevron-left" {...props}>
      <path d="M10 3.5 5.5 8l4.5 4.5" />
    </Icon>
  );
}

export function ChevronRightIcon(props: IconProps) {
  return (
    <Icon name="chevron-right" {...props}>
      <path d="M6 3.5 10.5 8 6 12.5" />
    </Icon>
  );
}

export function CrossIcon(props: IconProps) {
  return (
    <Icon name="cross" {...props}>
      <path d="M4.5 4.5l7 7M11.5 4.5l-7 7" />
    </Icon>
  );
}

/** A window with its left panel marked. */
export function SidebarIcon(props: IconProps) {
  return (
    <Icon name="sidebar" {...props}>
      <rect x="1.5" y="2.5" width="13" height="11" rx="1.5" />
      <path d="M6 2.5v11" />
    </Icon>
  );
}

export function FileIcon(props: IconProps) {
  return (
    <Icon name="file" {...props}>
      <path d="M3.5 1.5h6l3 3v10h-9Z M9.5 1.5v3h3" />
      <path d="M8 7.5v4M6 9.5h4" />
    </Icon>
  );
}

export function FolderIcon(props: IconProps) {
  return (
    <Icon name="folder" {...props}>
      <path d="M1.5 4.5a1 1 0 0 1 1-1H6L7.5 5h6a1 1 0 0 1 1 1v5.5a1 1 0 0 1-1 1h-11a1 1 0 0 1-1-1Z" />
    </Icon>
  );
}

export function ClockIcon(props: IconProps) {
  return (
    <Icon name="clock" {...props}>
      <circle cx="8" cy="8" r="6.2" />
      <path d="M8 4.5V8l2.5 1.6" />
    </Icon>
  );
}

/** Headings of varying length: the outline. */
export function OutlineIcon(props: IconProps) {
  return (
    <Icon name="outline" {...props}>
      <path d="M2.5 3.5h11M4.5 6.5h9M4.5 9.5h7M2.5 12.5h11" />
    </Icon>
  );
}

export function MinusIcon(props: IconProps) {
  return (
    <Icon name="minus" {...props}>
      <path d="M3 8 h10" />
    </Icon>
  );
}

export function PlusIcon(props: IconProps) {
  return (
    <Icon name="plus" {...props}>
      <path d="M8 3 v10 M3 8 h10" />
    </Icon>
  );
}
