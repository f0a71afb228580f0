import { renderMarkdown } from '../../worker/markdown';
import { markdownHead } from '../../worker/markdownHead';
import { renderMessages } from '../../worker/messages';
import { requestText, type Renderer } from '../../worker/renderer';

export const renderMarkdownDocument: Renderer = (request) => {
  const head = markdownHead(requestText(request.content));
  const html = renderMarkdown(head.text, requestText(request.fileDir), requestText(request.assetPrefix));
  if (!head.cut) return { html, lines: null };
  return { html, lines: null, note: renderMessages(request.uiLang).markdownTruncated(head.lines) };
};
