#!/usr/bin/env bash
# Measures how much processor time the idle program takes: it starts the built program in a scratch game
# folder (800 x 600 window, 60 frames a second), lets it settle, and reads its user and system time from
# /proc over ten seconds. With a display (or under xvfb-run) the window is real; without one it is virtual.
#   tools/measure_idle_cpu.sh [path/to/vngame]          e.g.  xvfb-run -a tools/measure_idle_cpu.sh
# IDLE_SETTLE (seconds, 2 by default) is how long it waits before measuring: the game plays its logo for about
# 13 s and builds its title in 4 more, so IDLE_SETTLE=20 measures the title waiting for a click.
set -euo pipefail
program="$(realpath "${1:-build/gamedir/vngame}")"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/cfg" "$dir/data"
printf 'AppName\tIdleCpuMeasure\r\nWindowTitle\tidle\r\nWindowWidth\t800\r\nWindowHeight\t600\r\nFPS\t60\r\nDebugMode\t0\r\nUserDataDirectory\tIdle\r\n' \
  > "$dir/cfg/init.ini"
cd "$dir"
XDG_DATA_HOME="$dir/data" ENGINE_MESSAGEBOX_ANSWER=yes "$program" >/dev/null 2>&1 &
pid=$!
sleep "${IDLE_SETTLE:-2}"
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(ticks)
sleep 10
after=$(ticks)
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
hz=$(getconf CLK_TCK)
awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "idle program: %.0f ms of processor time in 10 s = %.2f%% of one core\n", t * 1000 / hz, t * 100 / hz / 10 }'
