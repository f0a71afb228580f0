import { boardRecord } from '../common';

export const scap = boardRecord('scap');
