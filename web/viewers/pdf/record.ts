import { mediaRecord } from '../common';
import { PDF_EXTENSIONS } from '../tables';

export const pdf = mediaRecord('pdf', PDF_EXTENSIONS);
