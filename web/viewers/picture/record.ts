import { lazy } from 'react';
import { mediaRecord } from '../common';
import { PICTURE_EXTENSIONS } from '../tables';

export const picture = mediaRecord('picture', PICTURE_EXTENSIONS, lazy(() => import('./View')));
