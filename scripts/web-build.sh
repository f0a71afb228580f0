#!/usr/bin/env bash
# Installs the locked front-end packages when needed and builds the page into $1.
set -euo pipefail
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
