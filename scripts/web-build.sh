#!/usr/bin/env bash
# Installs the locked front-end packages when needed and builds the page into
# OUT_DIR.
#   scripts/web-build.sh OUT_DIR
set -euo pipefail
. "$(dirname "$0")/cli.sh"; cli_args 1 "$@"
cd "$(dirname "$0")/.."
. scripts/node-env.sh
out=${1:?output folder}
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
rm -rf "$out"
npx vite build --outDir "$out" --emptyOutDir
# The PDF library's character maps and standard fonts, under the fixed folders
# the PDF viewer hands it.
mkdir -p "$out/vendor/pdfjs"
cp -R node_modules/pdfjs-dist/cmaps node_modules/pdfjs-dist/standard_fonts "$out/vendor/pdfjs/"
# The diagram library's static viewer, loaded into the diagram view's frame, and
# its licence.
viewer=$(tools/drawio-viewer/fetch.sh)
cp "$viewer" "$out/vendor/viewer-static.min.js"
cp tools/drawio-viewer/LICENSE "$out/vendor/viewer-static.LICENSE"
