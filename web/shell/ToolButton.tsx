// The icon button of the toolbar, the side panel's footer and the zoom controls.

import { memo, type ReactNode } from 'react';

export interface ToolButtonProps {
  title: string;
  active?: boolean;
  onClick: () => void;
  children?: ReactNode;
}

export const ToolButton = memo(function ToolButton({ title, active, onClick, children }: ToolButtonProps) {
  return (
    <button
      type="button"
      className={active ? 'tool-btn active' : 'tool-btn'}
      title={title}
      aria-label={title}
      aria-pressed={active === undefined ? undefined : active}
      onClick={() => onClick()}
    >
      {children}
    </button>
  );
});
