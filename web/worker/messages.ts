// The render worker's texts. The worker bundles its own copy of the message
// tables and reads only the "render" group of them.
import { messagesFor, type MessageTable } from '../base/messages';

export type RenderMessages = MessageTable['render'];

/** The "render" texts of a request's language; anything but "en" gives Chinese. */
export function renderMessages(uiLang: unknown): RenderMessages {
  return messagesFor(uiLang).render;
}
