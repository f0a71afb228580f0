// A minimal application root: the full root (tabs, panels, preferences) replaces it.
export default function App() {
  return <div className="app-root" data-testid="app-root">Tovrin</div>;
}
