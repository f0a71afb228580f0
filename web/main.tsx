import React from 'react';
import ReactDOM from 'react-dom/client';
import katexCssUrl from 'katex/dist/katex.min.css?url';
import App from './shell/App';
import { prepareFirstDocument } from './shell/firstDocument';
import './styles.css';

// The first document's read and the render worker start now, while the window
// renders and restores.
prepareFirstDocument();

// Mathematics may be rendered anywhere on the page, so its style sheet is linked
// once for the whole document.
const katexLink = document.createElement('link');
katexLink.rel = 'stylesheet';
katexLink.href = katexCssUrl;
document.head.appendChild(katexLink);

// The web view's own context menu never opens; the event still travels on, so
// the page's own menus receive it.
document.addEventListener('contextmenu', (event) => event.preventDefault(), true);

ReactDOM.createRoot(document.getElementById('root')!).render(
  <React.StrictMode>
    <App />
  </React.StrictMode>,
);
