import { DocumentView } from '../../view/DocumentView';
import { fontZoomLook, TEXT_DOCUMENT } from '../common';
import { CODE_LANGUAGES } from '../tables';
import type { KindRecord } from '../types';

export const code: KindRecord = {
  ...TEXT_DOCUMENT,
  id: 'code',
  kind: 'code',
  extensions: [...CODE_LANGUAGES.keys()],
  languageOf: (ext) => CODE_LANGUAGES.get(ext),
  numberedLines: true,
  look: fontZoomLook('viewer-content markdown-body full-width'),
  view: DocumentView,
};
