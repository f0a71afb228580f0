import { DocumentView } from '../../view/DocumentView';
import { TEXT_DOCUMENT, wholeZoomLook } from '../common';
import { MARKDOWN_EXTENSIONS } from '../tables';
import type { KindRecord } from '../types';

export const markdown: KindRecord = {
  ...TEXT_DOCUMENT,
  id: 'markdown',
  kind: 'markdown',
  extensions: MARKDOWN_EXTENSIONS,
  look: wholeZoomLook('viewer-content markdown-body'),
  view: DocumentView,
};
