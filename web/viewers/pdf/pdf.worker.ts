// The PDF library's worker, with the note on pictures it leaves out first.
import './workerNotes';
import 'pdfjs-dist/build/pdf.worker.min.js';
