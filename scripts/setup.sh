#!/usr/bin/env bash
# Installs every Debian 12 package the build, tests and tools need. Idempotent: packages already
# present are skipped without touching the network.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git clang lld libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libtbb-dev libbullet-dev librecast-dev libassimp-dev libtinygltf-dev
  nlohmann-json3-dev libcli11-dev libstb-dev
  libsdl2-dev libimgui-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo="sudo"
fi
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
