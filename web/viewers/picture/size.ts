// The width a picture is shown at.

export interface Size {
  width: number;
  height: number;
}

/**
 * The picture's CSS width: fitted into the pane (never enlarged to fit) and
 * then multiplied by the zoom; "100%" for a picture without a width of its
 * own; its natural width, or nothing, while it or the pane is not measured.
 */
export function pictureWidth(natural: Size | null, pane: Size, zoom: number): number | string | undefined {
  if (natural && natural.width > 0 && pane.width > 0) {
    const fit = Math.min(1, pane.width / natural.width, pane.height / natural.height);
    return Math.round(natural.width * fit * zoom);
  }
  if (natural && natural.width === 0) return '100%';
  return natural?.width;
}

/**
 * Whether the picture shown at `width` is taller than the pane, so that the
 * pane scrolls down: only then does it keep room below the picture for the
 * floating controls (a picture that fits stays centred and unscrolled).
 */
export function pictureSpillsDown(natural: Size | null, pane: Size, width: number | string | undefined): boolean {
  if (typeof width !== 'number' || !natural || natural.width <= 0 || pane.height <= 0) return false;
  return (width * natural.height) / natural.width > pane.height;
}
