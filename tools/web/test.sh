#!/usr/bin/env bash
# The browser tests of the web build (tools/web/browser_test.mjs) against build-web/, which
# tools/web/build.sh makes. Extra arguments go to the test script.
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build-web/index.html ]; then
  echo "web tests: build-web/index.html is missing; bash tools/web/build.sh builds it" >&2
  exit 1
fi
bash tools/web/setup.sh
exec node tools/web/browser_test.mjs "$@"
