import { DocumentView } from '../../view/DocumentView';
import { fontZoomLook, TEXT_DOCUMENT } from '../common';
import type { KindRecord } from '../types';

export const csv: KindRecord = {
  ...TEXT_DOCUMENT,
  id: 'csv',
  kind: 'csv',
  extensions: ['csv'],
  look: fontZoomLook('viewer-content csv-view'),
  view: DocumentView,
};
