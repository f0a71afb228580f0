// The tests call the renderers directly, without a request whose languages the
// render worker would load first: every language is loaded before they run.
import { highlighter } from './highlighter';

await highlighter.loadAllLanguages();
