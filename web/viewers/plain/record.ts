import { DocumentView } from '../../view/DocumentView';
import { fontZoomLook, TEXT_DOCUMENT } from '../common';
import type { KindRecord } from '../types';

/** Everything no other record claims: a name without ".", an unknown extension. */
export const plain: KindRecord = {
  ...TEXT_DOCUMENT,
  id: 'plain',
  kind: 'plain',
  extensions: [],
  numberedLines: true,
  look: fontZoomLook('viewer-content markdown-body full-width'),
  view: DocumentView,
};
