// drawio files made in the test: uncompressed diagrams of labelled boxes.
import { deflateRawSync } from 'node:zlib';

const escapeAttr = (text) =>
  text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

/**
 * A drawio file of `boxes` ({id, label, x, y, html?, style?}) joined in order
 * by edges, on one page, or the same on each of `pages` pages. A label with
 * `html` is drawn as HTML by the library; `style` replaces the box's whole
 * style.
 */
export function drawioFile(boxes, pages = 1) {
  const cells = ['<mxCell id="0"/>', '<mxCell id="1" parent="0"/>'];
  for (const box of boxes) {
    const style = box.style ?? `rounded=1;whiteSpace=wrap;${box.html ? 'html=1;' : ''}fillColor=#dae8fc;strokeColor=#6c8ebf;`;
    cells.push(
      `<mxCell id="${box.id}" value="${escapeAttr(box.label)}" style="${style}" vertex="1" parent="1">` +
        `<mxGeometry x="${box.x}" y="${box.y}" width="${box.width ?? 120}" height="${box.height ?? 60}" as="geometry"/></mxCell>`,
    );
  }
  for (let i = 1; i < boxes.length; i++) {
    cells.push(
      `<mxCell id="e${i}" style="endArrow=classic;" edge="1" parent="1" source="${boxes[i - 1].id}" target="${boxes[i].id}">` +
        '<mxGeometry relative="1" as="geometry"/></mxCell>',
    );
  }
  const model = `<mxGraphModel dx="800" dy="600" grid="1" gridSize="10"><root>${cells.join('')}</root></mxGraphModel>`;
  const diagrams = Array.from({ length: pages }, (_, i) => `<diagram id="page-${i + 1}" name="Page-${i + 1}">${model}</diagram>`);
  return `<mxfile host="tovrin-test">${diagrams.join('')}</mxfile>\n`;
}

/**
 * A drawio file of one page in the compressed form (the page's model written
 * URI-encoded, raw-deflated and base64'd inside the `diagram` element), whose
 * text inflates to `inflatedBytes` bytes: an empty model padded with letters.
 */
export function compressedDrawioFile(inflatedBytes) {
  const head = Buffer.from(encodeURIComponent('<mxGraphModel><root><mxCell id="0"/><mxCell id="1" parent="0"/></root>'));
  const tail = Buffer.from(encodeURIComponent('</mxGraphModel>'));
  const body = Buffer.alloc(Math.max(0, inflatedBytes - head.length - tail.length), 'A');
  const packed = deflateRawSync(Buffer.concat([head, body, tail]), { level: 9 }).toString('base64');
  return `<mxfile host="tovrin-test"><diagram id="page-1" name="Page-1">${packed}</diagram></mxfile>\n`;
}
