#!/usr/bin/env bash
# Runs the Khronos glTF validator over model files; exits non-zero when any has an error.
#   tools/validate_models.sh [FILE.glb ...]     (default: every content/Models/*.glb)
# The validator comes from npm into tools/.node_modules (ignored by git) on first use.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
mods="$here/.node_modules"
version="2.0.0-dev.3.10"
if [ ! -f "$mods/node_modules/gltf-validator/package.json" ]; then
    command -v npm >/dev/null || { echo "validate_models: npm is needed (apt-get install -y npm)" >&2; exit 2; }
    mkdir -p "$mods"
    npm install --prefix "$mods" --no-audit --no-fund "gltf-validator@$version" >&2
fi
if [ "$#" -eq 0 ]; then
    set -- "$root"/content/Models/*.glb
fi
NODE_PATH="$mods/node_modules" exec node "$here/validate_models.js" "$@"
