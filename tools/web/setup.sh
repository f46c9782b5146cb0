#!/usr/bin/env bash
# What the browser tests and the web benchmark need beyond tools/setup.sh: puppeteer-core
# (the library alone; it drives Debian's chromium) in tools/web/node_modules.
set -euo pipefail
cd "$(dirname "$0")"
want=$(python3 -c 'import json; print(json.load(open("package.json"))["dependencies"]["puppeteer-core"])')
have=$(python3 -c 'import json; print(json.load(open("node_modules/puppeteer-core/package.json"))["version"])' 2>/dev/null || true)
if [ "$want" != "$have" ]; then
  npm install --no-package-lock --no-audit --no-fund --loglevel=error >&2
fi
