import { lazy } from 'react';
import { boardRecord } from '../common';

export const scap = boardRecord('scap', lazy(() => import('./View')));
