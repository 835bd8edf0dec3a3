#!/usr/bin/env bash
# Runs every libFuzzer target for a while and prints a table: target, inputs run, findings.
#
#   tools/run-fuzz.sh SECONDS [JOBS] [TARGET ...]
#
# SECONDS is each target's running time, JOBS how many targets run at once (default 4), TARGETs pick some
# (default: every *_fuzz program in the build). The targets come from build-fuzz/ (FUZZ_BUILD overrides it),
# configured and built with clang first when it is not there. Each target starts from its seed corpus and
# from what earlier runs of this script found (build-fuzz/fuzz-run/<target>/corpus/, which grows; the seeds
# stay as the build wrote them); its log and findings (crash-*, leak-*, timeout-*, oom-* files, each one
# input that reproduces: run the target with the file as its argument) go to build-fuzz/fuzz-run/<target>/.
# A target stops at its first finding. Exit status 1 when anything was found.
# FUZZ_CPUS (e.g. 5,6,7) pins each running target to one of those processors, as many targets at once as it
# names (JOBS is then ignored), so the runs share no processor with each other or with other work.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || $1 -lt 1 ]]; then
  echo "usage: $0 SECONDS [JOBS] [TARGET ...]" >&2
  exit 2
fi
seconds=$1
jobs=${2:-4}
if [[ ! $jobs =~ ^[0-9]+$ || $jobs -lt 1 ]]; then
  echo "JOBS must be a positive number" >&2
  exit 2
fi
shift $(($# >= 2 ? 2 : 1))
cpus=()
if [[ -n ${FUZZ_CPUS:-} ]]; then
  IFS=, read -r -a cpus <<<"$FUZZ_CPUS"
  for cpu in "${cpus[@]}"; do
    if [[ ! $cpu =~ ^[0-9]+$ ]]; then
      echo "FUZZ_CPUS must list processor numbers, comma-separated" >&2
      exit 2
    fi
  done
  jobs=${#cpus[@]}
fi

tools/install-deps.sh fuzz
build=${FUZZ_BUILD:-build-fuzz}
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
if [[ ! -f $build/build.ninja ]]; then
  CXX=clang++ CC=clang cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_FUZZ=ON \
    -DENGINE_TESTS=OFF -DENGINE_BENCH=OFF >"$build_log" 2>&1 || { tail -30 "$build_log" >&2; exit 2; }
fi
if ! cmake --build "$build" -j "$jobs" >"$build_log" 2>&1; then
  tail -30 "$build_log" >&2
  echo "the fuzz build failed" >&2
  exit 2
fi

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  mapfile -t targets < <(find "$build/fuzz" -maxdepth 1 -type f -executable -name '*_fuzz' -printf '%f\n' | sort)
fi
if [[ ${#targets[@]} -eq 0 ]]; then
  echo "no fuzz targets in $build/fuzz" >&2
  exit 2
fi

root=$(pwd)
# FUZZ_BUILD may name the build folder from here or from /.
[[ $build == /* ]] || build="$root/$build"
run="$build/fuzz-run"
mkdir -p "$run"
# fontconfig's own leak (see tools/lsan.supp) is no finding of ours. Undefined behaviour stops the target
# (the build lets it go on), so it is written out as a crash like any other finding.
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

run_one() {
  local target=$1 dir="$run/$1"
  mkdir -p "$dir/corpus"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir/log"
  local pin=()
  # xargs numbers its running slots from 0: slot N runs on the Nth processor of FUZZ_CPUS.
  [[ -n ${FUZZ_CPUS:-} ]] && pin=(taskset -c "$(cut -d, -f$((FUZZ_SLOT + 1)) <<<"$FUZZ_CPUS")")
  # The working corpus first: libFuzzer adds what it finds to the first folder only.
  "${pin[@]}" "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" "$build/fuzz/corpus/$target" >"$dir/log" 2>&1 || true
}
export -f run_one
export run root build seconds FUZZ_CPUS

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" --process-slot-var=FUZZ_SLOT -I{} bash -c 'run_one "$@"' _ {}

found=0
printf '%-28s %12s %8s %6s %6s %8s %6s  %s\n' target runs 'runs/s' crash leak timeout oom note
for target in "${targets[@]}"; do
  dir="$run/$target"
  log="$dir/log"
  # "Done N runs" at a normal end; the last status line's "#N" when the run stopped at a finding.
  runs=$(grep -o 'Done [0-9]* runs' "$log" 2>/dev/null | tail -1 | grep -o '[0-9]*' || true)
  [[ -z $runs ]] && runs=$(grep -o '^#[0-9]*' "$log" 2>/dev/null | tail -1 | tr -d '#' || true)
  # Inputs a second over the whole run ("Done N runs in S second(s)"), the first corpus pass included.
  rate=$(sed -n 's/.*Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 \2/p' "$log" 2>/dev/null | tail -1 |
    awk '$2 > 0 { printf "%.0f", $1 / $2 }' || true)
  counts=()
  for kind in crash leak timeout oom; do
    n=$(find "$dir" -maxdepth 1 -name "$kind-*" | wc -l)
    counts+=("$n")
    found=$((found + n))
  done
  note=""
  if ! grep -q 'INITED' "$log" 2>/dev/null; then
    note="did not start: see $log"
    found=$((found + 1))
  elif ! grep -q 'Done [0-9]* runs' "$log"; then
    note="stopped early: see $log"
  fi
  printf '%-28s %12s %8s %6s %6s %8s %6s  %s\n' "$target" "${runs:-?}" "${rate:-?}" "${counts[@]}" "$note"
done
[[ $found -eq 0 ]]
