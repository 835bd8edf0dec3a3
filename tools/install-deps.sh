#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the sample game need, skipping those already present.
# Usage: tools/install-deps.sh [fuzz]     (as root, or through sudo when it is available)
#   fuzz   also clang, which the libFuzzer build (tools/run-fuzz.sh) needs; the tests and CI do not
set -euo pipefail

packages=(
  # build
  cmake ninja-build pkg-config g++ libsdl2-dev zlib1g-dev libvorbis-dev libogg-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic fonts-ipafont-mincho
  # tests
  libgtest-dev libgmock-dev xvfb xauth xdotool x11-utils imagemagick vorbis-tools
  # benchmarks (lua5.4 only as the script interpreter's yardstick, stb_image as the picture loader's)
  libbenchmark-dev libpixman-1-dev lua5.4 libstb-dev
)
if [ "${1:-}" = "fuzz" ]; then packages+=(clang); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
run=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || { echo "need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
  run=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -q
"${run[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
