#!/usr/bin/env bash
# Builds the tests of one preset (default: dev) and runs them.
#   scripts/test.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-dev}"
# The avx2 build's binaries (the baker that bakes the default database included) need an
# x86-64-v3 CPU; elsewhere they would die on the first AVX2 instruction.
if [[ "$preset" == avx2 ]]; then
  levels="$(/lib64/ld-linux-x86-64.so.2 --help 2>/dev/null || true)"
  if [[ "$levels" != *"x86-64-v3 (supported"* ]]; then
    echo "scripts/test.sh avx2: skipped: this CPU cannot run x86-64-v3 code (AVX2, FMA, BMI2)"
    exit 0
  fi
fi
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
ctest --preset "$preset" -j "$(nproc)"
