// A picture of the document that was refused says why in its place: one the
// local-file service refused (the picture itself only knows that it failed;
// the service tells a HEAD request of its address), and one whose bytes came
// with the document and were judged before it went in (it has no source,
// which fails at once, and carries its refusal). Errors do not bubble: caught
// on the way down.
import { useEffect, useRef } from 'react';
import { messagesFor, type Lang } from '../../base/messages';
import { askWhyRefused, PICTURE_REFUSED_ATTRIBUTE, refusalFromAttribute, type PictureRefusal } from '../../base/pictures';
import { isLocalFileUrl } from '../../base/platform';
import { replacePicture } from '../documentDom';
import type { DocumentParts } from './parts';

export function usePictureRefusals(parts: DocumentParts, showsHtml: boolean, lang: Lang): void {
  const langNow = useRef(lang);
  langNow.current = lang;
  useEffect(() => {
    const container = parts.container.current;
    if (!container || !showsHtml) return;
    const say = (picture: HTMLImageElement, refusal: PictureRefusal | null) => {
      if (refusal && picture.isConnected) replacePicture(picture, messagesFor(langNow.current).render.pictureRefused(refusal));
    };
    const onError = (event: Event) => {
      const picture = event.target;
      if (!(picture instanceof HTMLImageElement)) return;
      const judged = refusalFromAttribute(picture.getAttribute(PICTURE_REFUSED_ATTRIBUTE));
      if (judged) say(picture, judged);
      else if (isLocalFileUrl(picture.src)) void askWhyRefused(picture.src).then((refusal) => say(picture, refusal));
    };
    container.addEventListener('error', onError, true);
    return () => container.removeEventListener('error', onError, true);
  }, [showsHtml]);
}
