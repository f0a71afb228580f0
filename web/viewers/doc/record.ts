import { DocumentView } from '../../view/DocumentView';
import { TEXT_DOCUMENT, wholeZoomLook } from '../common';
import { DOC_EXTENSIONS } from '../tables';
import type { KindRecord } from '../types';

/** Word, Excel and PowerPoint documents, shown as the converted pages they came as. */
export const doc: KindRecord = {
  ...TEXT_DOCUMENT,
  id: 'doc',
  kind: 'doc',
  extensions: [...DOC_EXTENSIONS],
  content: 'office',
  editable: false,
  rendersInWorker: false,
  look: wholeZoomLook('viewer-content doc-papers'),
  view: DocumentView,
};
