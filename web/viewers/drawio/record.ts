import { boardRecord } from '../common';

export const drawio = boardRecord('drawio');
