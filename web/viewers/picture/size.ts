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
