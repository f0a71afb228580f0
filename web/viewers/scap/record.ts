import { ZOOM_BOUNDS } from '../../base/zoom';
import { BoardPlaceholder } from '../../view/DocumentView';
import { TEXT_DOCUMENT } from '../common';
import type { KindRecord } from '../types';

export const scap: KindRecord = {
  ...TEXT_DOCUMENT,
  id: 'scap',
  kind: 'scap',
  extensions: ['scap'],
  zoom: { family: 'board', ...ZOOM_BOUNDS.board },
  look: () => ({ className: 'viewer-content scap-content' }),
  view: BoardPlaceholder,
};
