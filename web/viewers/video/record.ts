import { lazy } from 'react';
import { mediaRecord } from '../common';
import { VIDEO_EXTENSIONS } from '../tables';

export const video = mediaRecord('video', VIDEO_EXTENSIONS, lazy(() => import('./View')));
