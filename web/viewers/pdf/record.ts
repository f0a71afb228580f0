import { mediaRecord } from '../common';
import { PDF_EXTENSIONS } from '../tables';
import { PdfHost } from './host';

export const pdf = mediaRecord('pdf', PDF_EXTENSIONS, PdfHost);
