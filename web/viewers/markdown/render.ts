import { renderMarkdown } from '../../worker/markdown';
import { requestText, type Renderer } from '../../worker/renderer';

export const renderMarkdownDocument: Renderer = (request) => ({
  html: renderMarkdown(requestText(request.content), requestText(request.fileDir), requestText(request.assetPrefix)),
  lines: null,
});
