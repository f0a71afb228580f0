import { ZOOM_BOUNDS } from '../../base/zoom';
import { BoardPlaceholder } from '../../view/DocumentView';
import { TEXT_DOCUMENT } from '../common';
import type { KindRecord } from '../types';

export const drawio: KindRecord = {
  ...TEXT_DOCUMENT,
  id: 'drawio',
  kind: 'drawio',
  extensions: ['drawio'],
  zoom: { family: 'board', ...ZOOM_BOUNDS.board },
  look: () => ({ className: 'viewer-content drawio-content' }),
  view: BoardPlaceholder,
};
