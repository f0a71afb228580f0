import { renderPlainLines } from '../../worker/code';
import { requestText, type Renderer } from '../../worker/renderer';

export const renderPlain: Renderer = (request) => ({
  html: '',
  lines: renderPlainLines(requestText(request.content), request.uiLang),
});
