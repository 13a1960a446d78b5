#!/usr/bin/env bash
# Builds the release apps and runs the main job on the built-in default data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
exec ./build/release/apps/frames/orvo-frames data/scenes/frame-order.json --frames 3 "$@"
