#!/usr/bin/env bash
# Builds the release apps and runs the main job on the built-in default data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release
# The motion-matching demo: one character through the demo level on the default database; it
# prints a line per simulated second, the summary, and where it wrote its pictures.
exec ./build/release/apps/demo/orvo-demo --seconds 26 --out out/demo "$@"
