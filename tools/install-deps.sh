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

# Another package manager run may hold apt's locks: a second copy of this script (./run-game.sh and
# ./run-tests.sh started side by side on a fresh machine) or an automatic update. apt waits for dpkg's locks
# when told how long (DPkg::Lock::Timeout), not for those of the package lists and the download folder: a run
# that apt refuses because one of those is held is tried again until the same time has passed. apt speaks
# English here, so that its refusal can be told from its other errors.
lock_wait=1200
apt_get() {
  local errors status told="" deadline=$((SECONDS + lock_wait))
  errors=$(mktemp)
  while :; do
    if "${run[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
        apt-get -o "DPkg::Lock::Timeout=$lock_wait" "$@" 2>"$errors"; then
      status=0
    else
      status=$?
    fi
    if [ "$status" -eq 0 ] || ! grep -q "Could not get lock" "$errors" || [ "$SECONDS" -ge "$deadline" ]; then
      cat "$errors" >&2
      rm -f "$errors"
      return "$status"
    fi
    if [ -z "$told" ]; then
      echo "install-deps: $(grep -m1 "Could not get lock" "$errors" | sed 's/^E: //')" \
           "Waiting for that run to end (at most $lock_wait s)." >&2
      told=1
    fi
    sleep 2
  done
}
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
