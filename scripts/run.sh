#!/usr/bin/env bash
# Builds the demo (release) and runs the main job on the built-in default data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
# Only what the demo needs (it depends on the baked default database), so a first run is quick.
cmake --build --preset release --target orvo-demo
# The motion-matching demo: one character through the demo level on the default database; it
# prints a line per simulated second, the summary, and where it wrote its pictures.
exec ./build/release/apps/demo/orvo-demo --out out/demo "$@"
