import { boardRecord } from '../common';
import DrawioBoard from './View';

// The view is small (the library itself is fetched when a diagram is first shown), so it is not split off.
export const drawio = boardRecord('drawio', DrawioBoard);
