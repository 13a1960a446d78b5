#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz preset, clang, address + undefined + float-cast-overflow
# sanitizers that stop at the first report) and runs them, one after the other.
#   scripts/fuzz.sh [SECONDS] [TARGET...]    defaults: 600 s each, every target
# Targets: fuzz_database_loader fuzz_manifest fuzz_scene_loader fuzz_input_script fuzz_bvh
#          fuzz_gltf fuzz_input_profile fuzz_stick_timeline fuzz_controller
# Each corpus starts from small real inputs and lives in build/fuzz/corpus/TARGET; an input that
# crashes or trips a sanitizer is saved in build/fuzz/crashes/TARGET. Exits non-zero when any
# target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
all=(fuzz_database_loader fuzz_manifest fuzz_scene_loader fuzz_input_script fuzz_bvh fuzz_gltf
     fuzz_input_profile fuzz_stick_timeline fuzz_controller)
targets=("$@")
((${#targets[@]} > 0)) || targets=("${all[@]}")
jobs="${FUZZ_BUILD_JOBS:-4}"
shared="${ORVO_SHARED_DATA:-$(cd .. && pwd)/shared/data}"

# Apps stay on so every folder configures (some apps need CLI11, found only for apps builds).
cmake --preset fuzz -DORVO_BUILD_APPS=ON >/dev/null
cmake --build build/fuzz --target "${targets[@]}" -j "$jobs"

seed() {
  local target="$1" corpus="$2"
  case "$target" in
    fuzz_database_loader)
      # Real databases, baked small by this build's orvo-bake.
      cmake --build build/fuzz --target orvo-bake -j "$jobs"
      local bake=build/fuzz/tools/baker/orvo-bake
      "$bake" procedural --only idle,idle_shift,walk,crouch_idle,crouch_walk -o "$corpus/small.orvodb" >/dev/null
      "$bake" procedural --only walk,walk_start,walk_slow -o "$corpus/records.orvodb" >/dev/null
      "$bake" procedural --only walk,vault,step_up -o "$corpus/events.orvodb" >/dev/null
      rm -rf "$corpus"/*.clips "$corpus/clips" ;;
    fuzz_manifest) cp data/manifests/*.json "$corpus/" ;;
    fuzz_scene_loader) cp data/scenes/*.json data/demo/demo-level.json "$corpus/" ;;
    fuzz_stick_timeline) cp data/demo/stick.json "$corpus/" ;;
    fuzz_controller) cp data/controllers/*.json "$corpus/" ;;
    fuzz_input_script)
      printf '{"frames": [{"frame": 0, "axes": {"Horizontal": 0.5}}, {"frame": 3, "buttons": {"Jump": true}}]}' \
        >"$corpus/script.json" ;;
    fuzz_input_profile)
      printf '{"m_viableInputs": [{"minInput": 0.1, "maxInput": 0.6, "viableInput": 0.5, "posBias": 2, "dirBias": 3}]}' >"$corpus/profile.json" ;;
    fuzz_bvh)
      # Two short real clips when the shared motion capture is present.
      if [ -d "$shared/mocap" ]; then
        find "$shared/mocap" -name '*.bvh' -size -400k | head -2 | xargs -r -I{} cp {} "$corpus/"
      fi
      printf 'HIERARCHY\nROOT Hips\n{\n OFFSET 0 90 0\n CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n End Site\n {\n  OFFSET 0 5 0\n }\n}\nMOTION\nFrames: 2\nFrame Time: 0.033\n0 90 0 0 0 0\n0 90 1 0 5 0\n' \
        >"$corpus/tiny.bvh" ;;
    fuzz_gltf) ;;
  esac
}

failed=0
for target in "${targets[@]}"; do
  exe=$(find build/fuzz/fuzz -type f -name "$target" | head -1)
  [ -n "$exe" ] || { echo "fuzz: no target $target" >&2; exit 2; }
  corpus="build/fuzz/corpus/$target"
  crashes="build/fuzz/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  [ -n "$(ls -A "$corpus")" ] || seed "$target" "$corpus"
  echo "== $target: $seconds s"
  if ! "$exe" -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-400000}" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$crashes/" -print_final_stats=1 "$corpus"; then
    failed=1
  fi
done
exit "$failed"
