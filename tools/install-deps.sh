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
  # the game's message boxes, which SDL draws with the X server's core fonts (their Japanese ones among them)
  xfonts-base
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
# that apt refuses because one of those is held is tried again. Both waits end at one deadline for the whole
# installer, so the wait it announces is the most it waits, however the holders take turns. apt speaks English
# here, so that its refusal can be told from its other errors.
lock_wait=1200
deadline=$((SECONDS + lock_wait))
shopt -s lastpipe
apt_get() {
  local line kind refused held status told="" attempt=0 at diverged last=""
  local -a first=()
  while :; do
    refused="" held="" at=0 diverged=""
    attempt=$((attempt + 1))
    # apt's two outputs reach one reader, each line marked with the one it came from, as apt writes it. Its
    # error lines go straight through, but for a refusal over a held lock and what follows it (apt ends
    # there): those wait for the end of the attempt, and go if it is tried again. Its other lines go straight
    # through too, but a run tried again first repeats what the first run wrote before it was refused (the
    # package lists read, the plan): those lines, as far as they are the same, are not written again.
    if { "${run[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
           apt-get -o "DPkg::Lock::Timeout=$(left)" "$@" 2> >(sed -u 's/^/e/') > >(sed -u 's/^/o/'); } |
       while IFS= read -r line || [ -n "$line" ]; do
         kind=${line:0:1} line=${line:1}
         if [ "$kind" = o ]; then
           if [ "$attempt" -eq 1 ]; then
             first+=("$line")
           elif [ -z "$diverged" ] && [ "$at" -lt ${#first[@]} ] && [ "${first[$at]}" = "$line" ]; then
             at=$((at + 1))
             continue
           else
             diverged=1
           fi
           # apt waiting for dpkg's lock says so again every second: once is enough.
           [[ "$line" == "Waiting for cache lock"* && "$line" == "$last" ]] && continue
           last=$line
           printf '%s\n' "$line"
           continue
         fi
         # apt refuses with "Could not get lock"; when its own wait for dpkg's lock ran out, with "Unable to
         # acquire the dpkg frontend lock".
         [[ -z "$refused" && ( "$line" == *"Could not get lock"* || "$line" == *"Unable to acquire the dpkg"* ) ]] &&
           refused=${line#E: }
         if [ -n "$refused" ]; then held+="$line"$'\n'; else printf '%s\n' "$line" >&2; fi
       done; then
      status=0
    else
      status=$?
    fi
    if [ "$status" -eq 0 ] || [ -z "$refused" ]; then
      printf '%s' "$held" >&2
      return "$status"
    fi
    if [ "$(left)" -eq 0 ]; then
      printf '%s' "$held" >&2
      echo "install-deps: gave up: another package manager run still holds apt's lock after $lock_wait s of" \
           "waiting, and nothing was installed. Let that run end (see the process named above), then run" \
           "tools/install-deps.sh again." >&2
      return "$status"
    fi
    if [ -z "$told" ]; then
      echo "install-deps: $refused Waiting for that run to end (at most $(left) s)." >&2
      told=1
    fi
    sleep "$(($(left) < 2 ? $(left) : 2))"
  done
}
# Seconds left before the deadline.
left() { echo $((deadline > SECONDS ? deadline - SECONDS : 0)); }
apt_get update -q
apt_get install -y -q --no-install-recommends "${missing[@]}"
