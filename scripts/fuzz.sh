#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang) and runs one for a set time.
#   scripts/fuzz.sh [SECONDS] [TARGET]    defaults: 600 s, fuzz_database_loader (or fuzz_manifest)
# The corpus starts from small freshly baked databases and lives in build/fuzz/corpus/TARGET;
# crashes are written to build/fuzz/crashes/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
target="${2:-fuzz_database_loader}"
jobs="${FUZZ_BUILD_JOBS:-4}"

# Apps stay on so every folder configures (some apps need CLI11, found only for apps builds).
cmake --preset fuzz -DORVO_BUILD_APPS=ON >/dev/null
cmake --build build/fuzz --target "$target" -j "$jobs"

corpus="build/fuzz/corpus/$target"
crashes="build/fuzz/crashes/$target"
mkdir -p "$corpus" "$crashes"
if [ "$target" = fuzz_database_loader ] && [ -z "$(ls -A "$corpus")" ]; then
  # Seed with real databases, baked small by this build's orvo-bake.
  cmake --build build/fuzz --target orvo-bake -j "$jobs"
  bake=build/fuzz/tools/baker/orvo-bake
  "$bake" procedural --only idle,idle_shift,walk,crouch_idle,crouch_walk -o "$corpus/small.orvodb" >/dev/null
  "$bake" procedural --only walk,walk_start,walk_slow -o "$corpus/records.orvodb" >/dev/null
  "$bake" procedural --only walk,vault,step_up -o "$corpus/events.orvodb" >/dev/null
  rm -rf "$corpus/clips"
fi
if [ "$target" = fuzz_manifest ] && [ -z "$(ls -A "$corpus")" ]; then
  cp data/manifests/*.json "$corpus/"
fi
"build/fuzz/fuzz/baker/$target" -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-400000}" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus"
