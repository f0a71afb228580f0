// The settings dialog: skin and theme, the layout numbers of the editor and the
// code view, and the window's opacity. It is drawn only while shown, so each
// opening starts from the current values.

import { useEffect, useRef, type KeyboardEvent, type MouseEvent } from 'react';
import { useI18n } from '../../base/i18n';
import { LAYOUT_RANGES, WINDOW_ALPHA_RANGE, type Layout, type Skin, type ThemeMode } from '../prefs';
import { NumberRow, SegmentedRow, SliderRow, type SegmentedOption } from './rows';
import './settings.css';

// The skins' names are the same in every language.
const SKINS: ReadonlyArray<SegmentedOption<Skin>> = [
  { value: 'github', label: 'GitHub' },
  { value: 'typora', label: 'Typora' },
  { value: 'newsprint', label: 'Newsprint' },
  { value: 'neat', label: 'Neat' },
];

export interface SettingsDialogProps {
  layout: Layout;
  onChange: (fields: Partial<Layout>) => void;
  onReset: () => void;
  onClose: () => void;
  skin: Skin;
  onSkinChange: (skin: Skin) => void;
  themeMode: ThemeMode;
  onThemeChange: (mode: ThemeMode) => void;
  windowAlpha: number;
  onWindowAlphaChange: (alpha: number) => void;
}

export function SettingsDialog(props: SettingsDialogProps) {
  const { layout, onChange, onReset, onClose } = props;
  const { t } = useI18n();
  const s = t.settings;
  const panel = useRef<HTMLDivElement>(null);

  useEffect(() => {
    panel.current?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    onClose();
  };
  // Only a press on the dimmed area itself closes: one inside the panel bubbles
  // up here too.
  const onBackdropPress = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target === event.currentTarget) onClose();
  };

  const numberRow = (field: keyof Layout, label: string, unit: string) => (
    <NumberRow
      label={label}
      unit={unit}
      value={layout[field]}
      {...LAYOUT_RANGES[field]}
      onChange={(value) => onChange({ [field]: value })}
    />
  );

  return (
    <div className="settings-backdrop" onMouseDown={onBackdropPress}>
      <div
        ref={panel}
        className="settings-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={s.title}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <div className="settings-header">
          <span className="settings-title">{s.title}</span>
          <button type="button" className="settings-close" title={s.close} aria-label={s.close} onClick={onClose}>
            ✕
          </button>
        </div>
        <div className="settings-body">
          <div className="settings-group">{s.groupTheme}</div>
          <SegmentedRow label={s.style} value={props.skin} options={SKINS} onChange={props.onSkinChange} />
          <SegmentedRow
            label={s.appearance}
            value={props.themeMode}
            options={[
              { value: 'system', label: s.system },
              { value: 'light', label: s.light },
              { value: 'dark', label: s.dark },
            ]}
            onChange={props.onThemeChange}
          />
          <div className="settings-group">{s.groupEdit}</div>
          {numberRow('editorFontSize', s.editorFontSize, 'px')}
          {numberRow('gutterLeft', s.gutterLeft, 'px')}
          {numberRow('gutterGapRightEdit', s.gutterGapEdit, 'px')}
          <div className="settings-group">{s.groupView}</div>
          {numberRow('codeFontSize', s.codeFontSize, 'em')}
          {numberRow('gutterGapRightView', s.gutterGapView, 'px')}
          <div className="settings-group">{s.groupGeneral}</div>
          <SliderRow
            label={s.windowAlpha}
            value={props.windowAlpha}
            {...WINDOW_ALPHA_RANGE}
            onChange={props.onWindowAlphaChange}
          />
          {numberRow('gutterContentGap', s.gutterContentGap, 'px')}
          {numberRow('mdSidePadding', s.mdSidePadding, 'px')}
        </div>
        <div className="settings-footer">
          <button type="button" className="settings-reset" onClick={onReset}>
            {s.reset}
          </button>
          <button type="button" className="settings-done" onClick={onClose}>
            {s.done}
          </button>
        </div>
      </div>
    </div>
  );
}
