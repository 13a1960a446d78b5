#!/usr/bin/env bash
# Builds the city runner (release) and plays the city level to the end, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
# Only what the city runner needs, so a first run is quick.
cmake --build --preset release --target orvo-city
# The city level played by its autopilot: it prints the mission log as it happens, the summary,
# and where it wrote its pictures; exit 0 when the level is won.
exec ./build/release/apps/city/orvo-city --out out/city "$@"
