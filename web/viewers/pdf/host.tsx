// The PDF viewer's code (and the library) load the first time a PDF is shown;
// until then the area says so, on the pane a failed PDF or picture shows.
import { lazy, Suspense } from 'react';
import { useI18n } from '../../base/i18n';
import type { KindViewProps } from '../types';

const PdfView = lazy(() => import('./View'));

export function PdfHost(props: KindViewProps) {
  const { t } = useI18n();
  return (
    <Suspense
      fallback={
        <div className="viewer-pdf-failed">
          <div className="viewer-image-error">{t.viewer.pdfLoading}</div>
        </div>
      }
    >
      <PdfView {...props} />
    </Suspense>
  );
}
