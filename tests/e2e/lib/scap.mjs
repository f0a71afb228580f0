// Scapple whiteboards made in the test: notes in a grid.

/**
 * A board of `notes` empty notes, 50 to a row. Each note names `connected` as
 * its linked notes when given, else the note after it.
 */
export function scapBoard({ notes, connected = null }) {
  const out = ['<?xml version="1.0" encoding="UTF-8"?>\n<ScappleDocument Version="1.0"><Notes>'];
  for (let id = 0; id < notes; id++) {
    const links = connected ?? (id + 1 < notes ? String(id + 1) : '');
    out.push(
      `<Note ID="${id}" Position="${(id % 50) * 160},${Math.floor(id / 50) * 80}">` +
        `<ConnectedNoteIDs>${links}</ConnectedNoteIDs></Note>`,
    );
  }
  out.push('</Notes></ScappleDocument>\n');
  return out.join('');
}
