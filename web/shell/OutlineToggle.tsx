// The button that folds the outline panel away or brings it back.

import { memo } from 'react';
import { useI18n } from '../base/i18n';
import { OutlineIcon } from './icons';

export interface OutlineToggleProps {
  expanded: boolean;
  onToggle: () => void;
}

export const OutlineToggle = memo(function OutlineToggle({ expanded, onToggle }: OutlineToggleProps) {
  const { t } = useI18n();
  const title = expanded ? t.outline.collapse : t.outline.expand;
  return (
    <button type="button" className="outline-toggle" title={title} aria-label={title} onClick={() => onToggle()}>
      <OutlineIcon size={18} />
    </button>
  );
});
