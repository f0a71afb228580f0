import { lazy } from 'react';
import { mediaRecord } from '../common';
import { AUDIO_EXTENSIONS } from '../tables';

export const audio = mediaRecord('audio', AUDIO_EXTENSIONS, lazy(() => import('./View')));
