// The window's chrome around the document: the error banner, the zoom, the
// preferences and panels, and the bars and dialogs shown over the view. Each
// is one transition of a slice; only the opacity also tells the window.

import { setWindowAlpha } from '../../base/bridge';
import type { Lang } from '../../base/messages';
import type { OutlineItem } from '../../view/types';
import { recordOf } from '../../viewers/registry';
import type { Layout, Skin, ThemeMode } from '../prefs';
import type { ResizableColumn } from '../resize';
import * as banner from '../slices/banner';
import * as bars from '../slices/bars';
import * as prefs from '../slices/preferences';
import * as zoomModel from '../slices/zoom';
import type { FlowContext } from './context';

export function closeBanner(ctx: FlowContext): void {
  ctx.apply(banner.closeBanner(ctx.get()));
}

/**
 * Sets the zoom the active document follows: its tab's own zoom for kinds
 * that have one, within their bounds, else the global zoom (also with no tab).
 */
export function zoomTo(ctx: FlowContext, value: number): void {
  ctx.set(zoomModel.zoomTo(ctx.get(), value));
}

/** Multiplies the zoom the active document follows by `factor`. */
export function zoomBy(ctx: FlowContext, factor: number): void {
  ctx.set(zoomModel.zoomBy(ctx.get(), factor));
}

export function setLang(ctx: FlowContext, lang: Lang): void {
  ctx.set(prefs.setLang(lang));
}

export function setTheme(ctx: FlowContext, theme: ThemeMode): void {
  ctx.set(prefs.setTheme(theme));
}

export function setSkin(ctx: FlowContext, skin: Skin): void {
  ctx.set(prefs.setSkin(skin));
}

export function changeLayout(ctx: FlowContext, fields: Partial<Layout>): void {
  ctx.set(prefs.changeLayout(ctx.get(), fields));
}

export function resetLayout(ctx: FlowContext): void {
  ctx.set(prefs.resetLayout());
}

export function setSystemDark(ctx: FlowContext, systemDark: boolean): void {
  ctx.set(prefs.setSystemDark(ctx.get(), systemDark));
}

/** Stores the opacity and applies it to the window at once. */
export function changeWindowAlpha(ctx: FlowContext, alpha: number): void {
  ctx.set(prefs.setWindowAlpha(alpha));
  setWindowAlpha(alpha).catch(() => {
    // The window keeps its opacity; the stored value is applied at the next start.
  });
}

export function toggleSidebar(ctx: FlowContext): void {
  ctx.set(prefs.toggleSidebar(ctx.get()));
}

export function showSidebar(ctx: FlowContext): void {
  ctx.set(prefs.showSidebar());
}

export function toggleOutline(ctx: FlowContext): void {
  ctx.set(prefs.toggleOutline(ctx.get()));
}

export function setColumnWidth(ctx: FlowContext, column: ResizableColumn, width: number): void {
  ctx.set(prefs.setColumnWidth(ctx.get(), column, width));
}

export function setOutlineTabsHeight(ctx: FlowContext, height: number): void {
  ctx.set(prefs.setOutlineTabsHeight(ctx.get(), height));
}

export function setOutlineItems(ctx: FlowContext, items: OutlineItem[]): void {
  ctx.set(bars.setOutlineItems(ctx.get(), items));
}

export function setOutlineFilter(ctx: FlowContext, text: string): void {
  ctx.set({ outlineFilter: text });
}

export function openSettings(ctx: FlowContext): void {
  ctx.set(bars.openSettings());
}

export function closeSettings(ctx: FlowContext): void {
  ctx.set(bars.closeSettings());
}

/** Shows the go-to-line bar, only over a document with numbered lines. */
export function showGoToLine(ctx: FlowContext): void {
  const { activePath } = ctx.get();
  ctx.set(bars.showGoToLine(ctx.get(), activePath !== null && recordOf(activePath).numberedLines));
}

export function goToLine(ctx: FlowContext, line: number): void {
  ctx.set(bars.goToLine(line, ctx.now()));
}

export function closeGoToLine(ctx: FlowContext): void {
  ctx.set(bars.closeGoToLine(ctx.get()));
}

/** Shows the content search bar over any active document but a picture. */
export function showSearch(ctx: FlowContext): void {
  ctx.set(bars.showSearch(ctx.get(), bars.canSearch(ctx.get().activePath)));
}

export function closeSearch(ctx: FlowContext): void {
  ctx.set(bars.closeSearch(ctx.get()));
}
