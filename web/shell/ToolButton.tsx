// The icon button of the toolbar, the side panel's footer and the zoom controls.

import { memo, type ReactNode, type Ref } from 'react';

export interface ToolButtonProps {
  title: string;
  active?: boolean;
  onClick: () => void;
  children?: ReactNode;
  buttonRef?: Ref<HTMLButtonElement>;
}

export const ToolButton = memo(function ToolButton({ title, active, onClick, children, buttonRef }: ToolButtonProps) {
  return (
    <button
      ref={buttonRef}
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
