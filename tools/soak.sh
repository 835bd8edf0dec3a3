#!/usr/bin/env bash
# The soak run: plays the sample game headless (no window, no sound device) by injected input, one
# play-through after another, for a given time (an hour by default), with the Direct3D device lost every
# 100 frames, and prints what a long run must keep steady:
#   crashes; error lines of the log; resident memory after the first play-through against after the last
#   one, the same point of the game (within 5 %); frames whose work (from the end of the loop's wait to the end of drawing) took longer than a
#   frame period after the warm-up (the first play-through), told apart by cause: restoring the lost
#   device, waiting for a processor (the scheduler's own account of the game's threads), or their own work.
# It exits 1 on a crash, an error line or a run that never played; with --strict also when memory grew by
# more than 5 %, a frame was late after the warm-up, or no play-through ended.
#
#   tools/soak.sh [--seconds N] [--build DIR] [--keep DIR] [--strict]
#     --seconds N  how long to play (3600)
#     --build DIR  the build folder with gamedir/ and tools/soak_driver (build)
#     --keep DIR   keep the record, the run log and the saves there (by default they go with the run)
#     --strict     also fail on memory growth, late frames and a run without a whole play-through
# Run it at a low priority beside other work, e.g.  nice -n 10 tools/soak.sh --seconds 900
set -euo pipefail

seconds=3600
build=build
keep=""
strict=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    --strict) strict=1; shift ;;
    *) echo "usage: $0 [--seconds N] [--build DIR] [--keep DIR] [--strict]" >&2; exit 2 ;;
  esac
done
build="$(realpath "$build")"
tools="$(cd "$(dirname "$0")" && pwd)"
game="$build/gamedir"
[ -x "$build/tools/soak_driver" ] && [ -f "$game/cfg/init.ini" ] ||
  { echo "soak: build the project first (no $build/tools/soak_driver or $game/cfg/init.ini)" >&2; exit 2; }

work="$(mktemp -d "${TMPDIR:-/tmp}/soak.XXXXXX")"
cleanup() {
  if [ -n "$keep" ]; then
    mkdir -p "$keep" && cp -r "$work/record.txt" "$work/driver.out" "$work/errors.txt" "$work/data" "$keep/" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A copy of the game folder to play from, so that a rebuild during a long run changes nothing under it,
# with the game's own keys under a name of this run: neither the instance guard nor the saves meet another
# run of the game on the machine (the copy of the driver has an instance lock of its own too).
mkdir -p "$work/data"
cp -r "$game" "$work/game"
rm -f "$work/game/vngame"
sed -i -e "s/^AppName[ \t].*/AppName VnSoak$$/" -e "s/^UserDataDirectory[ \t].*/UserDataDirectory VnSoak/" \
  "$work/game/cfg/init.ini"
cp "$build/tools/soak_driver" "$work/soak_driver"

record="$work/record.txt"
status=0
( cd "$work/game" &&
  ENGINE_VIDEO=none ENGINE_AUDIO=null ENGINE_MESSAGEBOX_ANSWER=yes ENGINE_LOSE_DEVICE_EVERY_PRESENTS=100 \
  XDG_DATA_HOME="$work/data" LSAN_OPTIONS="suppressions=$tools/lsan.supp" \
  "$work/soak_driver" "$work/game" "$seconds" "$record" >"$work/driver.out" 2>&1 ) || status=$?
[ -f "$record" ] || : >"$record"

# Error lines: what the engine reports as a failure. The losses this run forces, and the restores after
# them, are expected and counted apart.
error_pattern='error|fail|cannot|can.t|unable|invalid|exception|assert|abort|できません|失敗|エラー|ません'
expected_pattern='DEVICELOST|DEVICENOTRESET|デバイスロスト|リストア|restor'
grep '^log ' "$record" | cut -d' ' -f4- | grep -Ei "$expected_pattern" >"$work/expected.txt" || true
grep '^log ' "$record" | cut -d' ' -f4- | grep -Eiv "$expected_pattern" | grep -Ei "$error_pattern" \
  >"$work/errors.txt" || true
grep -i 'error\|runtime error\|AddressSanitizer\|LeakSanitizer' "$work/driver.out" >>"$work/errors.txt" || true

awk -v status="$status" -v strict="$strict" -v seconds="$seconds" \
    -v errors="$(wc -l <"$work/errors.txt")" -v expected="$(wc -l <"$work/expected.txt")" '
  $1 == "sample" { rss_end = $4; frames = $3; last = $2 }
  $1 == "play" {
    plays = $4; rss_play = $5
    anon_play = $8; file_play = $9
    if (plays == 1) { warm_frame = $3; warm_time = $2; rss_first = $5; rss_low = $5; rss_high = $5; anon_first = $8; file_first = $9 }
    if ($5 < rss_low) rss_low = $5
    if ($5 > rss_high) rss_high = $5
    # The bytes the allocator has handed out at the same point of each play-through: a least-squares slope over
    # those after the warm-up (the first two) tells growth from the ups and downs of what a play leaves.
    heap_play = $6; free_play = $7
    if (plays == 2) { heap_warm = $6; free_warm = $7 }
    if (plays >= 2) { hn++; hx += plays; hy += $6; hxx += plays * plays; hxy += plays * $6 }
  }
  $1 == "late" {
    if (warm_frame != "" && $3 > warm_frame) {
      late++
      if ($4 > late_max) late_max = $4
      # Why it was late: the frame that restored the lost device; a frame whose work less the time the game
      # thread and the drawing pool waited for a processor fits the budget (late by the load on the
      # machine); or a frame over by its own work.
      if ($9 == 1) restoring++
      else if ($4 - $7 - $8 <= $10) by_load++
      else { own++; if ($6 > $10) own_cpu++; if ($11 > 0) own_read++; if ($4 - $6 - $7 > $10) own_asleep++ }
    } else early++
  }
  $1 == "frames" { timed = $4; longest = $5; ran_ms = $6; waited_ms = $7 }
  $1 == "exit" { exited = 1; code = $4 }
  END {
    crashed = status != 0 || !exited
    printf "soak: %s s asked, %.0f s played, %d frames, %d play-throughs\n", seconds, last, frames, plays
    printf "  crashes:             %s\n", crashed ? "1 (driver status " status (exited ? ", exit " code : ", no exit line") ")" : "0"
    printf "  error lines:         %d (device losses and restores logged: %d)\n", errors, expected
    if (rss_first != "") {
      # Compared where the game stands in the same place: back at the title after a play-through.
      growth = (rss_play - rss_first) * 100.0 / rss_first
      printf "  resident memory:     %d KiB after play-through 1 (%.0f s), %d KiB after play-through %d: %+.2f %%\n", rss_first, warm_time, rss_play, plays, growth
      printf "                       (%d to %d KiB after the play-throughs; %d KiB at the last sample)\n", rss_low, rss_high, rss_end
      # The two parts move for different reasons: the anonymous pages are the memory of the game itself; the pages
      # of mapped files (program, libraries, fonts) are dropped by the kernel when memory runs short and
      # they have not been used for a while.
      if (anon_first > 0)
        printf "                       of it anonymous %d -> %d KiB (%+.2f %%), mapped files %d -> %d KiB\n", anon_first, anon_play, (anon_play - anon_first) * 100.0 / anon_first, file_first, file_play
    } else {
      printf "  resident memory:     %d KiB at the end; no play-through ended, so no baseline\n", rss_end
    }
    if (hn >= 3) {
      slope = (hn * hxy - hx * hy) / (hn * hxx - hx * hx)
      printf "  heap in use:         %d KiB after play-through 2, %d KiB after play-through %d: %+.1f KiB a play-through\n", heap_warm, heap_play, plays, slope
      printf "                       (least squares over play-throughs 2 to %d); allocator free %d -> %d KiB\n", plays, free_warm, free_play
    }
    printf "  frames over budget:  %d after the warm-up (longest %d us), %d during it; longest frame of the run %d us\n", late, late_max, early, longest
    printf "                       after the warm-up: %d restoring the lost device, %d late only by waiting for a\n", restoring, by_load
    printf "                       processor, %d over by their own work (%d of them with more processor time than the\n", own, own_cpu
    printf "                       budget, %d reading files, %d asleep for longer than the budget)\n", own_read, own_asleep
    if (ran_ms + waited_ms > 0)
      printf "  game thread:         %.0f s on a processor, %.0f s ready but waiting for one (%.1f %%)\n", ran_ms / 1000, waited_ms / 1000, waited_ms * 100.0 / (ran_ms + waited_ms)
    bad = crashed || errors > 0 || frames == 0
    # Memory given back is no fault; a leak shows as growth.
    if (strict && (rss_first == "" || growth > 5 || late > 0)) bad = 1
    printf "  verdict:             %s\n", bad ? "FAIL" : "pass"
    exit bad
  }' "$record" || { rc=$?; [ -s "$work/errors.txt" ] && { echo "  first error lines:"; head -20 "$work/errors.txt" | sed 's/^/    /'; }; exit $rc; }
